#pragma once

#include "devices/DevicePrompts.h"

#include <QString>
#include <QtGlobal>

class CDevice;
class CMbId;

// Identification of the connected device (type code and matrix version) and the check that
// notices when the device behind a connection was exchanged (measuring-unit number). Called by
// the device monitor on the UI thread.
class CDeviceIdentification
{
public:
    // Identification registers: ten from register 10 (type code in 16) and the matrix version.
    static constexpr int kIdentificationRegister = 10;
    static constexpr int kIdentificationCount = 10;
    static constexpr int kTypeCodeRegister = 16;
    static constexpr int kMatrixVersionRegister = 200;
    static constexpr int kSupportedTypeCode = 1004;
    // Consecutive failed identification reads after which the device counts as not identified.
    static constexpr int kMaxFailures = 11;

    // "Halrik", "Pyralon", "Dostrel" or "unknown Veltran device".
    static QString KindText(int typeCode);

    // Reads the identification registers through the monitor's handle. A failed read is taken
    // as transient until it happened kMaxFailures times in a row. A device of another type is
    // marked not identified and logged; it stays blocked while it reports another type. The
    // supported type sets the matrix version from register 200. True when identified.
    static bool Identify(CDevice& device, const CMbId& handle);

    // Takes the installed version of that number, or the newest with a message; broadcasts the
    // change. Nothing happens when the number is the one already read.
    static void SetMatrixVersion(CDevice& device, int number);

    // Compares a measuring-unit number read with the expected one and moves the device's check
    // state; may ask the user (the process's IMesswerkNrPrompt) and saves the site on a change.
    static void CheckMesswerkNr(CDevice& device, quint32 number);

    // The texts of the question asked when the number differs.
    static sMesswerkNrQuestion MesswerkNrQuestion(const CDevice& device, quint32 expected, quint32 read);
};
