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

    // Words and messages shared by several subsystems
    TXT_TIME_WORD = 25, // heading of time columns
    TXT_CANNOT_OPEN_FILE = 28, // file name
    TXT_LINE_WORD = 548, // word before a line number in file error messages
    TXT_FILES_WORD = 3000, // second half of file type names in file choosers ("csv-" + this)
    TXT_XML_READ_ERROR = 3001, // path; followed by the line and the parser message

    // Login levels and the operator names of the device history
    TXT_LEVEL_MONITOR = 3010, // level 0; the three level names are consecutive
    TXT_LEVEL_CONFIGURATOR = 3011,
    TXT_LEVEL_EXPERT = 3012,
    TXT_OPERATOR_CONFIGURATOR = 3013, // shown user at level Configurator without a user name
    TXT_OPERATOR_EXPERT = 3014, // shown user at level Expert without a user name
    TXT_HISTORY_LOGGED_OUT = 3015,
    TXT_HISTORY_LOGGED_IN_AS = 3016, // level name
    TXT_PASSWORD_PROMPT = 3020, // level name; asks on the terminal for "--password -"
};
