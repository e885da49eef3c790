#pragma once

// Numbers of the application shell's user-interface texts (see UiText.h). The numbers are
// stable: translation files refer to them, so a number is never reused for another text.
// Other subsystems keep their numbers in headers of their own folders.
enum eUiText : int {
    TXT_OK = 1,
    TXT_CANCEL = 2,
    TXT_APP_NAME = 62,
    TXT_DEVICE_NAME = 756,
    TXT_DEVICES_NAME = 1652,

    TXT_CANNOT_CREATE_DIR = 2000,
    TXT_CHOOSE_USER_DATA_DIR = 2001,
    TXT_ALREADY_RUNNING = 2002,
    TXT_SITE_WORD = 2003,
    TXT_DEVICENAME_FILE_HAS_SEVERAL = 2004,
};
