/*
 * Builds the user texts of a flashing run from the UI text tables, indexed by step number or
 * chosen by outcome or file error. Some loaded texts act as printf formats filled with percent and
 * CRC values. The device info is shown as a version and as a hex address range that ends at the
 * last address.
 */
#include "flash/FlashMessages.h"

#include "base/UiText.h"
#include "flash/BootLoaderFrame.h"
#include "flash/FlashTexts.h"

namespace {
// One text per step 0 ... 5.
constexpr int kRequestFailed[] = {TXT_FLASH_CONNECT_REQUEST_FAILED, TXT_FLASH_ERASE_REQUEST_FAILED,
                                  TXT_FLASH_PROGRAM_REQUEST_FAILED, TXT_FLASH_VERIFY_REQUEST_FAILED,
                                  TXT_FLASH_VALID_REQUEST_FAILED,   TXT_FLASH_START_REQUEST_FAILED};
// Entry 0 is the connect step, whose missing answer shows as waiting for the boot loader.
constexpr int kAnswerFailed[] = {TXT_FLASH_WAITING_FOR_BOOTLOADER, TXT_FLASH_ERASE_RESPONSE_FAILED,
                                 TXT_FLASH_PROGRAM_RESPONSE_FAILED, TXT_FLASH_VERIFY_RESPONSE_FAILED,
                                 TXT_FLASH_VALID_RESPONSE_FAILED,   TXT_FLASH_START_RESPONSE_FAILED};
// Steps 0 ... 6.
constexpr int kStarted[] = {TXT_FLASH_CONNECT_STARTED, TXT_FLASH_ERASE_STARTED, TXT_FLASH_PROGRAM_STARTED,
                            TXT_FLASH_VERIFY_STARTED,  TXT_FLASH_VALID_STARTED, TXT_FLASH_START_STARTED,
                            TXT_FLASH_FINISHED};
// Steps 1 ... 5.
constexpr int kResultStarted[] = {TXT_FLASH_RESULT_ERASE_STARTED, TXT_FLASH_RESULT_PROGRAM_STARTED,
                                  TXT_FLASH_RESULT_VERIFY_STARTED, TXT_FLASH_RESULT_VALID_STARTED,
                                  TXT_FLASH_RESULT_START_STARTED};

// TooLittleData and None both fall through to the too-little text below.
int FileErrorText(eSRecordError error)
{
    switch (error) {
    case eSRecordError::Unreadable: return TXT_FLASH_FILE_UNREADABLE;
    case eSRecordError::BadRecord: return TXT_FLASH_FILE_BAD_RECORD;
    case eSRecordError::BadChecksum: return TXT_FLASH_FILE_BAD_CHECKSUM;
    case eSRecordError::NoCrLf: return TXT_FLASH_FILE_NO_CRLF;
    case eSRecordError::AddressOverflow: return TXT_FLASH_FILE_ADDRESS;
    case eSRecordError::TooLarge: return TXT_FLASH_FILE_TOO_LARGE;
    case eSRecordError::TooLittleData:
    case eSRecordError::None: break;
    }
    return TXT_FLASH_FILE_TOO_LITTLE;
}

QString Hex(uint64_t value)
{
    // Pads to at least four lowercase hex digits: 0x800 gives "0800", while 0x12345 stays "12345".
    return QStringLiteral("%1").arg(value, 4, 16, QChar(u'0'));
}
} // namespace

namespace FlashMessages {

QString FileLoadingFailed(eSRecordError error)
{
    return LoadUiText(TXT_FLASH_FILE_LOADING_FAILED) + QStringLiteral(": ") + LoadUiText(FileErrorText(error));
}

QString RequestFailed(int step, int count)
{
    // step indexes a six-entry table, so it must be 0 to 5.
    return QString::asprintf("%s %d", qUtf8Printable(LoadUiText(kRequestFailed[step])), count);
}

QString AnswerFailed(int step, int count)
{
    return QString::asprintf("%s   ( %d )", qUtf8Printable(LoadUiText(kAnswerFailed[step])), count);
}

QString StepStarted(int step)
{
    return LoadUiText(kStarted[step]);
}

QString StepResultStarted(int step)
{
    // Shifts by FLASH_ERASE because the table starts at step 1: step 3 (verify) reads entry 2.
    return LoadUiText(kResultStarted[step - FLASH_ERASE]);
}

QString Erased()
{
    return LoadUiText(TXT_FLASH_ERASED);
}

QString Programming(int percent)
{
    // The loaded text is the printf format; percent fills its placeholder.
    return QString::asprintf(qUtf8Printable(LoadUiText(TXT_FLASH_PROGRAMMING_AT)), percent);
}

QString Verifying(int percent, int deviceCrc, int computedCrc)
{
    return QString::asprintf(qUtf8Printable(LoadUiText(TXT_FLASH_VERIFYING_AT)), percent, deviceCrc, computedCrc);
}

QString MadeValid()
{
    return LoadUiText(TXT_FLASH_MADE_VALID);
}

QString ApplicationStarted()
{
    return LoadUiText(TXT_FLASH_APPLICATION_STARTED);
}

QString Finished(eFlashOutcome outcome)
{
    return LoadUiText(outcome == eFlashOutcome::StoppedByUser ? TXT_FLASH_TERMINATED_BY_USER : TXT_FLASH_FINISHED);
}

QString OutsideMemory(uint32_t imageStart, uint64_t imageEnd, const sBootDeviceInfo& info)
{
    // Shows last addresses, not ends: an image at 0x1000 with end 0x3000 prints "1000" and "2fff".
    return LoadUiText(TXT_FLASH_OUTSIDE_MEMORY)
        .arg(Hex(imageStart), Hex(imageEnd - 1), Hex(info.memoryStart), Hex(info.MemoryEnd() - 1));
}

QString Version(uint32_t version)
{
    // 205 gives "2.5" and 250 gives "2.50", since the minor part is not padded.
    return QString::asprintf("%d.%d", int(version / 100), int(version % 100));
}

QString MemoryRange(const sBootDeviceInfo& info)
{
    // Start 0x8000 with size 0x10000 prints "8000  -  17fff"; the end is computed in 64 bits, so
    // start + size does not wrap.
    return QString::asprintf("%04llx  -  %04llx", static_cast<unsigned long long>(info.memoryStart),
                             static_cast<unsigned long long>(info.MemoryEnd() - 1));
}

} // namespace FlashMessages
