#include "modbus/SystemError.h"

#include <cstring>

QString SystemErrorText(int error)
{
    char buffer[256];
    // GNU strerror_r: thread-safe; returns the text, which may or may not be in the buffer,
    // and has one for every value ("Unknown error %d" for values it does not know).
    return QString::fromLocal8Bit(strerror_r(error, buffer, sizeof buffer));
}
