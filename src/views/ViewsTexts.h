#pragma once

// Numbers of the user-interface texts of value lists, plots, status and error screens, dashboard
// widgets and the logs screen (see app/UiText.h; the texts are in data/lang/<language>/views.lng).
// The numbers are stable: translation files refer to them, so a number is never reused for another
// text.
enum eViewsText : int {
    // Panels of the list screens
    TXT_VIEW_PANEL_LISTS = 4000,
    TXT_VIEW_PANEL_VALUES = 4001,
    TXT_VIEW_PANEL_LOGS = 4002,
    TXT_VIEW_UNIVERSAL = 4003,
    TXT_VIEW_SITE_SPECIFIC = 4004,
    TXT_VIEW_EDIT = 4005,
    TXT_VIEW_DELETE = 4006,
    TXT_VIEW_FILTER = 4007, // label of the search field

    // Value grid columns and tooltip labels
    TXT_VIEW_VALUE = 4010, // heading of the value column
    TXT_VIEW_MODBUS_ADDRESS = 4011,
    TXT_VIEW_COORDINATE = 4012,
    TXT_VIEW_MACRO = 4013,
    TXT_VIEW_REGISTER_COUNT = 4014,
    TXT_VIEW_TYPE = 4015,
    TXT_VIEW_ACCESS = 4016,
    TXT_VIEW_UNIT = 4017,
    TXT_VIEW_DEFAULT_VALUE = 4018,
    TXT_VIEW_FORMAT = 4019,
    TXT_VIEW_MINIMUM = 4020,
    TXT_VIEW_MAXIMUM = 4021,
    TXT_VIEW_MENU = 4022,
    TXT_VIEW_TEXT = 4023, // also the heading of the value text column
    TXT_VIEW_DESCRIPTION = 4024,
    TXT_VIEW_LANGUAGE_GERMAN = 4025, // language names of the tooltip labels
    TXT_VIEW_LANGUAGE_ENGLISH = 4026,
    TXT_VIEW_LANGUAGE_RUSSIAN = 4027,

    // Lists screen commands
    TXT_VIEW_DELETE_SELECTED_LIST = 4030,
    TXT_VIEW_NEW_LIST = 4031,
    TXT_VIEW_SET_DEFAULT_LIST = 4032,
    TXT_VIEW_LIST_IS_DEFAULT = 4033,
    TXT_VIEW_EDIT_LIST = 4034, // button and start of the list editor title
    TXT_VIEW_ASK_DELETE_LIST = 4035, // list title

    // New list and new plot
    TXT_VIEW_NEW_LIST_TITLE = 4040,
    TXT_VIEW_CHOICE_SELECTED_DEVICE = 4041, // kind 0; the four choices are consecutive
    TXT_VIEW_CHOICE_ALL_DEVICES = 4042,
    TXT_VIEW_CHOICE_SITE_SPECIFIC = 4043,
    TXT_VIEW_CHOICE_NEW_PARAMETERS = 4044,
    TXT_VIEW_MATRIX_VERSION_OLDER = 4045,
    TXT_VIEW_MATRIX_VERSION_NEWER = 4046,
    TXT_VIEW_NEW_LIST_NAME = 4047, // number

    // List editor
    TXT_VIEW_KIND_SELECTED_DEVICE = 4050, // kind 0; the four kind texts are consecutive
    TXT_VIEW_KIND_ALL_DEVICES = 4051,
    TXT_VIEW_KIND_SEVERAL_DEVICES = 4052,
    TXT_VIEW_KIND_NEW_PARAMETERS = 4053,
    TXT_VIEW_LIST_NAME = 4054,
    TXT_VIEW_CHOOSE_DEVICE = 4055,
    TXT_VIEW_MATRIX_VERSION = 4056,
    TXT_VIEW_CHOOSE_VALUE = 4057,
    TXT_VIEW_SEARCH_VALUE = 4058,
    TXT_VIEW_VALUES_IN_LIST = 4059,
    TXT_VIEW_ADD = 4060,
    TXT_VIEW_MOVE_TO_TOP = 4061,
    TXT_VIEW_MOVE_UP = 4062,
    TXT_VIEW_MOVE_DOWN = 4063,
    TXT_VIEW_MOVE_TO_END = 4064,
    TXT_VIEW_DELETE_SELECTED_VALUE = 4065,
    TXT_VIEW_SAVE = 4066,

    // Plots
    TXT_VIEW_ASK_DELETE_PLOT = 4070, // plot name
    TXT_VIEW_NEW_PLOT_TITLE = 4071,
    TXT_VIEW_NEW_PLOT_NAME = 4072, // number
    TXT_VIEW_PLOT_NAME = 4073,
    TXT_VIEW_VALUES_IN_PLOT = 4074,
    TXT_VIEW_AUTOSCALE = 4075,
    TXT_VIEW_Y_UNIT = 4076, // followed by the common unit
    TXT_VIEW_NAME = 4077,
    TXT_VIEW_COLOUR = 4078,
    TXT_VIEW_LINE_WEIGHT = 4079,
    TXT_VIEW_OR = 4080, // fills the variable-unit label
    TXT_VIEW_PERCENT = 4081, // y axis title of normalised charts
    TXT_VIEW_SAVE_PLOT_JPG = 4082,
    TXT_VIEW_PIXEL = 4083,
    TXT_VIEW_EXPORT = 4084,
    TXT_VIEW_SAVE_AS = 4085,
    TXT_VIEW_PRINT_AREA = 4086,
    TXT_VIEW_WIDTH = 4087,
    TXT_VIEW_HEIGHT = 4088,
    TXT_VIEW_MARGIN_TOP = 4089,
    TXT_VIEW_MARGIN_LEFT = 4090,
    TXT_VIEW_MILLIMETRES = 4091,
    TXT_VIEW_PRINTER_INIT_FAILED = 4092,
    TXT_VIEW_REPORT_ERRORS = 4093, // title of the report window of the old plot file import

    // Plot file diagnostics
    TXT_VIEW_PLOT_INI_MACRO_NOT_FOUND = 4100, // macro
    TXT_VIEW_PLOT_MACRO_NOT_FOUND = 4101, // file, line, text
    TXT_VIEW_PLOT_MACRO_NOT_PLOTTABLE = 4102, // file, line, macro
    TXT_VIEW_PLOT_DEVICE_INVALID = 4103, // file, line, device text
    TXT_VIEW_PLOT_WMIN_INVALID = 4104, // file, line, attribute text, one more text
    TXT_VIEW_PLOT_WMAX_INVALID = 4105, // file, line, attribute text, one more text
    TXT_VIEW_PLOT_LINETYPE_INVALID = 4106, // file, line, text, lowest and highest weight

    // Status and error screens
    TXT_VIEW_MESSAGE = 4110, // column heading
    TXT_VIEW_COMMUNICATION_ERROR = 4111,
    TXT_VIEW_NO_ERRORS = 4112,
    TXT_VIEW_ERRORS_AND_WARNINGS = 4113,
    TXT_VIEW_STATUS = 4114,
    TXT_VIEW_STATUS_DISPLAY = 4115,
    TXT_VIEW_CONFIGURATION = 4116,
    TXT_VIEW_MORE_ON_RIGHT_CLICK = 4117,

    // Dashboard: trend sets, time windows and device widgets
    TXT_VIEW_TREND_FREQUENCY = 4120, // the seven trend set names are consecutive
    TXT_VIEW_FLOW = 4121, // trend set and flow of the status strip
    TXT_VIEW_TREND_PRESSURE = 4122,
    TXT_VIEW_TREND_TEMPERATURE = 4123,
    TXT_VIEW_TREND_CURRENT_OUTPUT = 4124,
    TXT_VIEW_TREND_CONVERSION_NUMBER = 4125,
    TXT_VIEW_TREND_COMPRESSIBILITY = 4126,
    TXT_VIEW_MINUTES = 4127,
    TXT_VIEW_HOURS = 4128,
    TXT_VIEW_ALL_LOG_DATA = 4129,
    TXT_VIEW_NO_CONNECTION = 4130,
    TXT_VIEW_STATE_ERROR = 4131, // state of the device
    TXT_VIEW_STATE_WARNING = 4132,
    TXT_VIEW_ELECTRONICS = 4133,
    TXT_VIEW_PRINT = 4134,
    TXT_VIEW_UNDO_ZOOM = 4135,
    TXT_VIEW_TREND_EXPORT = 4136,
    TXT_VIEW_JPG_TO_FILE = 4137,
    TXT_VIEW_PDF_FILE = 4138,

    // Logs screen
    TXT_VIEW_DEVICE_HISTORY = 4140,
    TXT_VIEW_MODBUS_MESSAGES = 4141,
    TXT_VIEW_USER = 4142,
    TXT_VIEW_EVENT = 4143,
    TXT_VIEW_READING_DATA = 4144, // followed by "..." and the progress
    TXT_VIEW_CLICK_REFRESH = 4145,
    TXT_VIEW_REFRESH = 4146,
    TXT_VIEW_EXPORT_AS_PDF = 4147,
    TXT_VIEW_EXPORT_ARCHIVE = 4148, // tooltip of the archive export
    TXT_VIEW_DELETE_HISTORY = 4149,
    TXT_VIEW_FILE_IS_OPEN = 4150, // path
    TXT_VIEW_PAGE = 4151,

    // Value grid
    TXT_VIEW_GRID_READ_ONLY = 4200, // tooltip below Configurator
    TXT_VIEW_WRITE_FAILED = 4201, // value text, device name
    TXT_VIEW_WRITE_REFUSED = 4202, // value text, device name

    // List screens and list editor
    TXT_VIEW_LIST_NAME_EMPTY = 4240,
    TXT_VIEW_SEVERAL_DEVICES = 4241, // marker of a grid that shows several devices
};
