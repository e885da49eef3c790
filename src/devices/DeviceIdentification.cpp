/*
 * Checks a device against what it reports over Modbus: its type code, its matrix version and its
 * measuring-unit number. Identify reads the identification block through a consumer handle,
 * tolerates up to kMaxFailures - 1 consecutive failed reads, marks other device kinds as not
 * identified, and hands the version number to SetMatrixVersion. That function installs the
 * matching matrix version from the site catalog, warns when only a substitute exists, and
 * broadcasts the change. CheckMesswerkNr compares the read number with the stored one, asks the
 * user on a change, and saves the site and the reference data when the number or state changed.
 */
#include "devices/DeviceIdentification.h"

#include "base/Notifications.h"
#include "base/UiText.h"
#include "base/UiTextIds.h"
#include "base/UserPrompt.h"
#include "devices/Device.h"
#include "devices/DeviceReference.h"
#include "devices/DevicesTexts.h"
#include "devices/Site.h"
#include "matrix/DeviceWerte.h"
#include "matrix/MatrixCatalog.h"
#include "modbus/MbId.h"
#include "ui/UiTexts.h"

#include <QFileInfo>
#include <QtEndian>

// Maps a reported type code to the name shown in the log; unlisted codes get a generic text.
QString CDeviceIdentification::KindText(int typeCode)
{
    switch (typeCode) {
    case 1001: return QStringLiteral("Halrik");
    case 1002: return QStringLiteral("Pyralon");
    case 1003: return QStringLiteral("Dostrel");
    default: return QStringLiteral("unknown Veltran device");
    }
}

bool CDeviceIdentification::Identify(CDevice& device, const CMbId& handle)
{
    quint8 registers[2 * kIdentificationCount] = {};
    const bool readable = handle.Read(device, kIdentificationRegister, kIdentificationCount, registers);
    // Every read of a device blocked as another kind fails. The monitor identifies only after
    // its ranges were read over a sound connection, so the bytes copied are current: a device
    // of another kind is looked at again rather than let through as a transient failure.
    if (!readable && !device.IsOtherKind()) {
        // Failed reads are counted and the device stays identified until kMaxFailures is reached.
        // With a kMaxFailures of 3, the first two failures return true, and the third resets the
        // count and marks the device not identified.
        const int failures = device.IdentificationFailures() + 1;
        if (failures < kMaxFailures) {
            device.SetIdentificationFailures(failures);
            device.MarkIdentified(true);
            return true;
        }
        device.SetIdentificationFailures(0);
        device.MarkIdentified(false);
        return false;
    }
    device.SetIdentificationFailures(0);
    // Each register takes two big-endian bytes, so the type code sits at twice its distance from
    // the block start: a register two past the first is read from bytes 4 and 5.
    const int typeCode = qFromBigEndian<quint16>(registers + 2 * (kTypeCodeRegister - kIdentificationRegister));
    // A device of another type is marked otherKind, so later failed reads come back here instead
    // of being counted as transient.
    if (typeCode != kSupportedTypeCode) {
        device.MarkIdentified(false, true);
        device.Master().Reporter().Log(FormatText(LoadUiText(TXT_DEV_OTHER_DEVICE_KIND), KindText(typeCode)));
        return false;
    }
    device.MarkIdentified(true);
    // The device is already marked identified here; a failed version read returns false and keeps
    // that mark and the previous version.
    quint8 version[2] = {};
    if (!handle.Read(device, kMatrixVersionRegister, 1, version))
        return false;
    SetMatrixVersion(device, qFromBigEndian<quint16>(version));
    return true;
}

void CDeviceIdentification::SetMatrixVersion(CDevice& device, int number)
{
    if (number == device.MatrixVersionRead())
        return;
    // The number is recorded before the catalog lookup, so a number the catalog cannot serve is
    // not looked up again until the device reports another one.
    device.SetMatrixVersionRead(number);
    CDeviceWerte* werte = device.Site().Catalog().Version(number);
    if (!werte)
        return;
    device.SetWerte(werte);
    // The catalog returned a different version: the user is told which file is missing and which
    // installed file is used instead.
    if (werte->VersionNumber() != number)
        ShowMessage(FormatText(LoadUiText(TXT_DEV_MATRIX_VERSION_MISSING), device.Name(), CMatrixCatalog::MatrixFileName(number),
                               device.Site().Environment().matrixFolder, QFileInfo(werte->FilePath()).fileName()));
    CNotifier::Instance().Broadcast(eNotification::MatrixVersionChanged, &device);
}

void CDeviceIdentification::CheckMesswerkNr(CDevice& device, quint32 number)
{
    const quint32 expected = device.MesswerkNr();
    const int state = device.MesswerkState();
    bool referenceReset = false;
    // With the check ignored, or no number known yet, the read number is taken as confirmed; for
    // example, with state unknown and 612 read, 612 is stored, the site is saved and the reference
    // data is written.
    if (device.IgnoreMesswerkNr() || state == CDevice::MESSWERK_UNKNOWN) {
        device.SetMesswerk(number, CDevice::MESSWERK_CONFIRMED);
    } else if (number == expected) {
        if (state == CDevice::MESSWERK_MISMATCH) {
            device.SetMesswerk(expected, CDevice::MESSWERK_CONFIRMED);
            ShowInformation(FormatText(QStringLiteral("%s %s:\n%s"), LoadUiText(TXT_DEVICE_NAME), device.Name(),
                                       LoadUiText(TXT_DEV_MESSWERK_NUMBER_RIGHT_AGAIN)));
        }
    } else if (state == CDevice::MESSWERK_CONFIRMED) {
        if (MesswerkNrPrompt().Ask(MesswerkNrQuestion(device, expected, number)) == eMesswerkNrChoice::DeviceExchanged) {
            device.SetMesswerk(number, CDevice::MESSWERK_CONFIRMED);
            device.Reference().Reset();
            referenceReset = true;
        } else {
            device.SetMesswerk(expected, CDevice::MESSWERK_MISMATCH);
        }
    }
    // Nothing is saved unless the number or the state changed. After an exchange, the reference
    // data was reset and is not written again.
    if (device.MesswerkNr() == expected && device.MesswerkState() == state)
        return;
    device.Site().Save();
    if (device.MesswerkNr() != expected && !referenceReset)
        device.Reference().Write();
}

// Builds the question in the connection's own words (IP address or COM port), with the expected
// and read numbers on separate lines.
sMesswerkNrQuestion CDeviceIdentification::MesswerkNrQuestion(const CDevice& device, quint32 expected, quint32 read)
{
    sMesswerkNrQuestion question;
    question.caption = FormatText(QStringLiteral("%s: %s"), device.Name(), LoadUiText(TXT_UI_MESSWERK_NR_CHANGED));
    question.text = FormatText(LoadUiText(device.IsTcp() ? TXT_UI_MESSWERK_NR_UNEXPECTED_TCP : TXT_UI_MESSWERK_NR_UNEXPECTED_SERIAL),
                               device.ConnectionAddress())
        + FormatText(QStringLiteral("\n%s:\t\t %u"), LoadUiText(TXT_UI_EXPECTED), expected)
        + FormatText(QStringLiteral("\n%s:\t\t %u"), LoadUiText(TXT_UI_READ_OUT), read);
    question.choiceExchanged = LoadUiText(TXT_UI_MESSWERK_NR_ACCEPT);
    question.choiceCheckConnection = LoadUiText(TXT_UI_MESSWERK_NR_REJECT);
    question.note = LoadUiText(TXT_UI_MESSWERK_NR_NOTE);
    return question;
}
