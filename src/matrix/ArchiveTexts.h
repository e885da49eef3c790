#pragma once

// Numbers of the user-interface texts of device archives (columns and record checks) (see
// app/UiText.h; the texts are in data/lang/<language>/archives.lng). The numbers are stable:
// translation files refer to them, so a number is never reused for another text.
enum eArchiveText : int {
    // Archive columns and record checks
    TXT_ARCH_NAME_COLUMN = 5800, // heading of the extra text column of "Coordinate" and "MessageNumber"
    TXT_ARCH_CRC_OK = 5801,
    TXT_ARCH_CRC_WRONG = 5802,
};
