#pragma once

#include <QString>

// Connection settings of a device, as stored in its site file entry.
struct sDeviceSettings
{
    bool isTcp = true;
    quint8 modbusAddress = 1;
    QString ipAddress;
    int ipPort = 502;
    QString comPort;
    int baud = 38400;
    QString lineFormat = QStringLiteral("8N1");
    int timeoutMs = 50;
    bool ignoreMesswerkNr = false;

    // True when a field that needs a new connection differs (everything but the ignore flag).
    bool ConnectionDiffers(const sDeviceSettings& other) const
    {
        return isTcp != other.isTcp || modbusAddress != other.modbusAddress || ipAddress != other.ipAddress
            || ipPort != other.ipPort || comPort != other.comPort || baud != other.baud || lineFormat != other.lineFormat
            || timeoutMs != other.timeoutMs;
    }
};
