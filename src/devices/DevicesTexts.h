#pragma once

// Numbers of the user-interface texts of devices, sites, identification and the device history (see
// app/UiText.h; the texts are in data/lang/<language>/devices.lng). The numbers are stable:
// translation files refer to them, so a number is never reused for another text.
enum eDevicesText : int {
    // Switch states of the device status word
    TXT_DEV_CALIBRATION_SWITCH_OPEN = 3200,
    TXT_DEV_CALIBRATION_SWITCH_CLOSED = 3201,
    TXT_DEV_CODE_WORD_FREE = 3202,
    TXT_DEV_CODE_WORD_LOCKED = 3203,

    // Device history entries of written values
    TXT_DEV_HISTORY_CHANGED = 3210, // entry of a written code value
    TXT_DEV_HISTORY_OLD_VALUE = 3211,
    TXT_DEV_HISTORY_NEW_VALUE = 3212,

    // Site name rules
    TXT_DEV_SITE_NAME_MISSING = 3220,
    TXT_DEV_SITE_NAME_NOT_FILE_NAME = 3221,
    TXT_DEV_SITE_NAME_RESERVED = 3222, // site or folder name
    TXT_DEV_SITE_EXISTS = 3223, // site name

    // Device identification and measuring-unit check
    TXT_DEV_OTHER_DEVICE_KIND = 3230, // device kind
    TXT_DEV_MATRIX_VERSION_MISSING = 3231, // device, wanted matrix file, matrix folder, matrix file used
    TXT_DEV_MESSWERK_NUMBER_RIGHT_AGAIN = 3232,

    // Site files
    TXT_DEV_SITE_FILE_WRONG_ROOT = 3240, // name of the root element found
};
