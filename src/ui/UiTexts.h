#pragma once

// Numbers of the user-interface texts of the main window, its menus and site overview, and the
// dialogs of devices, sites and the application (see app/UiText.h; the texts are in
// data/lang/<language>/ui.lng). The numbers are stable: translation files refer to them, so a
// number is never reused for another text.
enum eWindowText : int {
    // Screen names: tab texts and start screen choice, in screen order
    TXT_UI_SCREEN_SITE = 3600, // screen n has the text TXT_UI_SCREEN_SITE + n
    TXT_UI_SCREEN_DASHBOARD = 3601,
    TXT_UI_SCREEN_VALUES = 3602,
    TXT_UI_SCREEN_LISTS = 3603,
    TXT_UI_SCREEN_PLOTS = 3604,
    TXT_UI_SCREEN_LOGS = 3605,
    TXT_UI_SCREEN_ERRORS = 3606,
    TXT_UI_SCREEN_STATUS = 3607, // also the status column of the site overview

    // Main window
    TXT_UI_ALL_DEVICES = 3610,
    TXT_UI_MORE = 3611, // tooltip of the tab overflow button, followed by "..."
    TXT_UI_OPEN_IN_NEW_WINDOW = 3612,
    TXT_UI_OUTDATED_FIRMWARE = 3613, // followed by the list of missing values
    TXT_UI_PORT_REMOVED = 83, // COM port

    // Menus
    TXT_UI_MENU_FILE = 3620,
    TXT_UI_MENU_NEW_WINDOW = 3621,
    TXT_UI_MENU_CLOSE_WINDOW = 3622,
    TXT_UI_MENU_WORKSPACE = 3623,
    TXT_UI_MENU_SAVE_WINDOW_CONFIG = 3624,
    TXT_UI_MENU_RESTORE_WINDOW_CONFIG = 3625,
    TXT_UI_MENU_OPEN_FOLDER = 3626,
    TXT_UI_MENU_OPEN_APPDATA_FOLDER = 3627,
    TXT_UI_MENU_OPEN_USER_DATA_FOLDER = 3628,
    TXT_UI_MENU_EXIT = 3629,
    TXT_UI_MENU_PROTOCOLS = 3630,
    TXT_UI_MENU_PARAMETER_PROTOCOL = 3631,
    TXT_UI_MENU_USER_PROTOCOLS = 3632,
    TXT_UI_MENU_CHOOSE_RPR_FILE = 3633,
    TXT_UI_MENU_PROTOCOL_EDITOR = 3634,
    TXT_UI_MENU_PREDEFINED_PROTOCOLS = 3635,
    TXT_UI_MENU_SETTINGS = 3636,
    TXT_UI_SITE_INFORMATION = 3637, // menu item and dialog title
    TXT_UI_COMMUNICATION_SETTINGS = 3638, // menu item and dialog title
    TXT_UI_USER_SETTINGS = 3639, // menu item and dialog title
    TXT_UI_MANAGE_PASSWORDS = 3640, // menu item and dialog title
    TXT_UI_MENU_TOOLS = 3641,
    TXT_UI_MENU_PARAMETRISE_DEVICE = 3642,
    TXT_UI_MENU_FIRMWARE_UPDATE = 3643,
    TXT_UI_MENU_WORKFLOWS = 3644,
    TXT_UI_MENU_HELP = 3645,
    TXT_UI_MENU_DOCUMENTATION = 3646,
    TXT_UI_MENU_WEBSITE = 3647,
    TXT_UI_ABOUT = 3648, // menu item and dialog title
    TXT_UI_MENU_EMPTY = 3649, // the disabled item of an empty submenu
    TXT_UI_MENU_DEVICE_STATUS_BITS = 3650,

    // Site overview
    TXT_UI_CLIENT = 3660, // also a label of the site information dialog
    TXT_UI_LOCATION = 3661, // also a label of the site information dialog
    TXT_UI_COLUMN_MESSWERK_NR = 3662,
    TXT_UI_NO_CONNECTION = 3663,
    TXT_UI_STATE_ERROR = 3664, // state of one device; also the Modbus state of the device settings
    TXT_UI_STATE_WARNING = 3665,
    TXT_UI_COLUMN_FLOW = 3666,
    TXT_UI_COLUMN_SWITCHES = 3667,

    // Site selector
    TXT_UI_CHOOSE_SITE = 3680,
    TXT_UI_NEW_FOLDER = 3681, // button, menu item and name of new folders (with a number)
    TXT_UI_NEW_SITE = 3682, // button, menu item and name of new sites (with a number)
    TXT_UI_RENAME = 3683, // also in the device settings and the rename dialog title
    TXT_UI_REMOVE = 3684,
    TXT_UI_SELECT = 3685,
    TXT_UI_ASK_DELETE_SITE = 3686, // site name
    TXT_UI_DELETE_FOLDER = 3687,
    TXT_UI_DELETE_SITE = 3688,
    TXT_UI_SITE_OPEN_ELSEWHERE = 3830, // site name; refuses renaming or removing it

    // Site information dialog
    TXT_UI_NAME = 3690, // also a column of the password management
    TXT_UI_TOWN_CUE = 3691, // cue text of the location field
    TXT_UI_CHOOSE_COUNTRY_CUE = 3692, // cue text of the country choice
    TXT_UI_REPORT_IMAGE = 3693,

    // Device settings dialog
    TXT_UI_MODBUS = 3700, // page name and the start of the Modbus state text
    TXT_UI_MOVE_UP = 3701,
    TXT_UI_MOVE_DOWN = 3702,
    TXT_UI_MOVE_TO_TOP = 3703,
    TXT_UI_MOVE_TO_END = 3704,
    TXT_UI_ADD_DEVICE = 3705,
    TXT_UI_DELETE_DEVICE = 3706,
    TXT_UI_IMPORT_SETTINGS = 3707, // tooltip and file chooser title
    TXT_UI_IMPORT = 3708,
    TXT_UI_EXPORT_SETTINGS = 3709, // tooltip and file chooser title
    TXT_UI_EXPORT = 3710,
    TXT_UI_APPLY = 3711,
    TXT_UI_MODBUS_ADDRESS = 3712,
    TXT_UI_USE_TCP = 3713, // check box: connect over Modbus TCP
    TXT_UI_IP_ADDRESS = 3714,
    TXT_UI_IP_PORT = 743,
    TXT_UI_BAUD_RATE = 3715,
    TXT_UI_LINE_FORMAT = 3716,
    TXT_UI_COM_PORT = 3717,
    TXT_UI_TIMEOUT = 3718,
    TXT_UI_MILLISECONDS = 3719,
    TXT_UI_HELP_CHOOSE_IP_ADDRESS = 3720,
    TXT_UI_HELP_CHOOSE_COM_PORT = 3721,
    TXT_UI_HELP_PORT_GONE = 3722, // stored COM port
    TXT_UI_HELP_MINIMUM_BAUD_RATE = 3723,
    TXT_UI_MODBUS_ADDRESS_INVALID = 3724,
    TXT_UI_IP_ADDRESS_DUPLICATE = 3725,
    TXT_UI_IP_ADDRESS_INVALID = 766,
    TXT_UI_IP_PORT_INVALID = 768,
    TXT_UI_COM_PORT_MISSING = 3726,
    TXT_UI_COM_PORT_DUPLICATE = 3727,
    TXT_UI_TIMEOUT_INVALID = 744, // timeout, lowest and highest allowed
    TXT_UI_DISCARD_CHANGES = 3728, // followed by "?"
    TXT_UI_SAVE_CHANGES = 3729, // followed by "?"
    TXT_UI_NEW_DEVICE = 3730, // name of a new device, followed by a number
    TXT_UI_ASK_DELETE_DEVICE = 3731, // device name
    TXT_UI_CANNOT_EXPORT_TO = 3732, // path
    TXT_UI_ARE_YOU_SURE = 3733,
    TXT_UI_IGNORE_MESSWERK_NR = 3734,
    TXT_UI_IGNORE_MESSWERK_NR_HINT = 3735,

    // Rename device dialog
    TXT_UI_NEW_NAME = 3740,
    TXT_UI_NAME_EMPTY = 3741,
    TXT_UI_NAME_NOT_FILE_NAME = 3742,
    TXT_UI_DEVICE_NAME_EXISTS = 3743,

    // Unexpected measuring unit number dialog
    TXT_UI_MESSWERK_NR_CHANGED = 3750,
    TXT_UI_MESSWERK_NR_UNEXPECTED_TCP = 3751, // IP address
    TXT_UI_MESSWERK_NR_UNEXPECTED_SERIAL = 3752, // COM port
    TXT_UI_EXPECTED = 3753,
    TXT_UI_READ_OUT = 3754,
    TXT_UI_MESSWERK_NR_ACCEPT = 3755,
    TXT_UI_MESSWERK_NR_REJECT = 3756,
    TXT_UI_MESSWERK_NR_NOTE = 3757,

    // User settings dialog
    TXT_UI_USER_INTERFACE_TAB = 3760,
    TXT_UI_USER_DATA_FOLDER = 3761,
    TXT_UI_REMEMBER_LAST_FOLDER = 3762,
    TXT_UI_CSV_SEPARATOR = 3763,
    TXT_UI_SEPARATOR_TAB = 3764, // the tab choice of the separator
    TXT_UI_CSV_DECIMAL_POINT = 3765,
    TXT_UI_START_WITH = 3766,
    TXT_UI_LANGUAGE = 3767,
    TXT_UI_LIST_TOOLTIPS = 3768,
    TXT_UI_MODBUS_COLUMN = 3769,
    TXT_UI_ADVANCED_MODE = 3770,
    TXT_UI_FILTER_BY_MACRO = 3771,
    TXT_UI_ENABLE_DDE_SERVER = 3772,
    TXT_UI_ALWAYS_USE_SITE = 3773,

    // Window configuration files
    TXT_UI_CHOOSE_DMW_FILE = 3780,

    // Login dialog and password management
    TXT_UI_PASSWORD_ENTRY = 3790,
    TXT_UI_PASSWORD = 3791,
    TXT_UI_WRONG_PASSWORD = 3792,
    TXT_UI_LEVEL_OPERATOR = 3793, // level choice that removes a user entry
    TXT_UI_PASSWORD_DUPLICATE = 3794, // password
    TXT_UI_LEVEL_COLUMN = 3795, // heading of the level column

    // Buttons of the message boxes
    TXT_UI_YES = 3800,
    TXT_UI_NO = 3801,
    TXT_UI_RETRY = 4900,  // in parameters.lng, where the write-error question first needed it
    TXT_UI_IGNORE = 4901, // in parameters.lng, as above

    // Password management, continued
    TXT_UI_PASSWORD_MISSING = 3810, // user name
};
