// Fuzzes the S-record reader of the firmware flashing tool and the checks of the boot loader's
// answers: the input is read as a firmware file, and as the bytes a device sent, in a buffer of
// exactly its size so that a read past the received bytes shows.

#include "flash/BootLoaderFrame.h"
#include "flash/SRecord.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::unique_ptr<char[]> copy(new char[size ? size : 1]);
    std::memcpy(copy.get(), data, size);
    const QByteArrayView bytes(copy.get(), qsizetype(size));

    sFirmwareImage image;
    if (SRecord::Parse(bytes, image) == eSRecordError::None) {
        // A refused file never gets here; an accepted one spans its data exactly.
        if (image.bytes.size() < 2 || image.End() > (uint64_t(1) << 32) || image.Size() > SRecord::kMaxImageSpan)
            __builtin_trap();
    }

    uint8_t command = 0;
    QByteArray answer;
    if (BootLoader::FindAnswer(bytes, command, answer)) {
        sBootDeviceInfo info;
        BootLoader::ParseDeviceInfo(answer, info);
        uint16_t crc = 0;
        BootLoader::ParseVerifyCrc(answer, crc);
        BootLoader::Crc16(answer);
    }
    return 0;
}
