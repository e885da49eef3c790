#pragma once

// Numbers of the register catalogue's user-interface texts (see app/UiText.h). The numbers are
// stable: translation files refer to them.
enum eMatrixText : int {
    TXT_MX_NO_DMX_FILE = 2100,
    TXT_MX_CANNOT_OPEN = 2101,
    TXT_MX_READ_ERROR = 2102,
    TXT_MX_FILE_INVALID = 2103,
    TXT_MX_FROM_VERSION = 2104,
    TXT_MX_IN_NO_VERSION = 2105,
    TXT_MX_MORE = 2106,
    TXT_MX_ACCESS = 2107,
    TXT_MX_ACCESS_ANZEIGEWERT = 2108,
    TXT_MX_ACCESS_EICHSCHALTER = 2109,
    TXT_MX_ACCESS_CODEWORT = 2110,
    TXT_MX_ACCESS_FREI = 2111,
    TXT_MX_ACCESS_EICHSCHALTER_CODEWORT = 2112,
};
