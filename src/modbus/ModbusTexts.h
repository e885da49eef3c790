#pragma once

// Numbers of the Modbus communication's user-interface texts (see app/UiText.h). The numbers
// are stable: translation files refer to them.
enum eModbusText : int {
    TXT_MB_BAUDRATE_INVALID = 39,     // "Baudrate %d unzulässig"
    TXT_MB_LINE_FORMAT_INVALID = 40,  // "BPS %s unzulässig"
    TXT_MB_NOT_A_COM_PORT = 44,       // "%s ist kein COM-Port"
    TXT_MB_PORT_OPENED = 45,          // "%s geöffnet"
    TXT_MB_MODBUS_OK = 115,
    TXT_MB_ILLEGAL_DATA = 117,
    TXT_MB_FRAME_TOO_SHORT = 119,
    TXT_MB_CRC_WRONG = 121,
    TXT_MB_ILLEGAL_FUNCTION = 123,
    TXT_MB_ILLEGAL_ADDRESS = 125,
    TXT_MB_DEVICE_FAILURE = 127,
    TXT_MB_UNKNOWN_EXCEPTION = 129,
    TXT_MB_PORT_CLOSED = 190,         // "%s gechlossen"
    TXT_MB_CANNOT_OPEN = 195,         // "kann %s nicht öffnen: %s"
    TXT_MB_GATEWAY_PATH = 753,
    TXT_MB_GATEWAY_TARGET = 754,
};
