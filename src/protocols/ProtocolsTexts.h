#pragma once

// Numbers of the user-interface texts of protocols, parameter files, the parameter check and the
// parametrisation dialog (see app/UiText.h; the texts are in data/lang/<language>/protocols.lng).
// The numbers are stable: translation files refer to them, so a number is never reused for another
// text.
enum eProtocolsText : int {
    // Protocol layout editor
    TXT_PROT_EDITOR_TITLE = 4800,
    TXT_PROT_ADD_COORDINATE = 4801, // the ten field buttons are consecutive
    TXT_PROT_ADD_NAME = 4802,
    TXT_PROT_ADD_VALUE = 4803,
    TXT_PROT_ADD_UNIT = 4804,
    TXT_PROT_STANDARD_LINE = 4805,
    TXT_PROT_COLUMN_HEADING = 4806,
    TXT_PROT_ADD_PAGE = 4807,
    TXT_PROT_ADD_DATE = 4808,
    TXT_PROT_ADD_ASK_FIELD = 4809,
    TXT_PROT_ADD_KK_FIELD = 4810,
    TXT_PROT_JPG_IMAGE = 4811,
    TXT_PROT_TEXT = 4812,
    TXT_PROT_MATRIX_VERSION = 4813,
    TXT_PROT_HEIGHT = 4814,
    TXT_PROT_TEXT_HEIGHT = 4815,
    TXT_PROT_CENTIMETRES = 4816,
    TXT_PROT_PAGE_BREAK = 4817,
    TXT_PROT_VALUES_IN_PROTOCOL = 4818,
    TXT_PROT_LOAD = 4819,
    TXT_PROT_SAVE = 4820,
    TXT_PROT_TEST = 4821,

    // Producing protocols
    TXT_PROT_MACRO_NOT_FOUND = 4830,
    TXT_PROT_COLUMN = 4831, // followed by a blank and the menu column heading
    TXT_PROT_FILE_NOT_FOUND = 4832,
    TXT_PROT_READING_PARAMETERS = 4833,
    TXT_PROT_ASK_FIELDS = 4834,
    TXT_PROT_CANNOT_READ_PARAMETERS = 4835,
    TXT_PROT_PARAMETER_PROTOCOL = 4836, // page heading of the standard protocol
    TXT_PROT_PAGE = 4837,
    TXT_PROT_PROTOCOL_CREATED = 4838, // file name
    TXT_PROT_INVALID_NUMBERS = 4839, // file name

    // Protocol and configuration file columns
    TXT_PROT_COORDINATE = 4840,
    TXT_PROT_NAME = 4841,
    TXT_PROT_VALUE = 4842,
    TXT_PROT_UNIT = 4843,
    TXT_PROT_MACRO = 4844,
    TXT_PROT_HEXADECIMAL = 4845,
    TXT_PROT_EXACT_VALUE = 4846,

    // Reading parameter files
    TXT_PROT_END_OF_FILE = 4850,
    TXT_PROT_NOT_A_PARAMETER_FILE = 4851,
    TXT_PROT_WRONG_MATRIX_VERSION = 4852,
    TXT_PROT_SEPARATOR_NOT_FOUND = 4853,
    TXT_PROT_SEVEN_COLUMNS_EXPECTED = 4854,
    TXT_PROT_FIVE_COLUMNS_EXPECTED = 4855,
    TXT_PROT_INVALID_COORDINATE = 4856,
    TXT_PROT_MACRO_NAMED_NOT_FOUND = 4857, // macro
    TXT_PROT_INVALID_VALUE = 4858,
    TXT_PROT_FILE = 4859,

    // Parametrisation dialog
    TXT_PROT_PARAMETRISE_DEVICE = 4860, // title, followed by the file name
    TXT_PROT_CHOOSE_PARAMETER_PROTOCOL = 4861,
    TXT_PROT_CONFIGURATION_FILES = 4862, // file type name in the file chooser
    TXT_PROT_OPEN_CALIBRATION_SWITCH = 4863,
    TXT_PROT_FILE_HAS_INVALID_LINES = 4864, // parameter file, error file
    TXT_PROT_PARAMETER_TRANSFER = 4865,
    TXT_PROT_NEW_VALUE = 4866,
    TXT_PROT_START = 4867,
    TXT_PROT_BLACKLIST = 4868,
    TXT_PROT_NO_BLACKLIST = 4869,
    TXT_PROT_MODBUS_ERROR_AT = 4870, // parameter name
    TXT_PROT_MODBUS_INVALID_DATA = 4871,
    TXT_PROT_ABORTED = 4872,
    TXT_PROT_FINISHED = 4873,
    TXT_PROT_CLOSE = 4874,

    // Comparing configurations and the parameter check
    TXT_PROT_MISSING_IN_CONFIGURATION = 4880, // macro
    TXT_PROT_DIFFERENT_VALUES = 4881, // coordinate, name and macro
    TXT_PROT_CURRENT = 4882,
    TXT_PROT_CONFIGURATION_FILE = 4883,
    TXT_PROT_CREATE_REFERENCE = 4884,
    TXT_PROT_NEW_CHECK = 4885,
    TXT_PROT_REFERENCE_MISSING = 4886, // path
    TXT_PROT_ANALYSING_REFERENCE = 4887,
    TXT_PROT_ERROR = 4888,
    TXT_PROT_READING_CURRENT = 4889,
    TXT_PROT_TIMEOUT = 4890,
    TXT_PROT_ANALYSING_CURRENT = 4891,
    TXT_PROT_COMPARING = 4892,
    TXT_PROT_CHECK_PASSED = 4893,
    TXT_PROT_CLICK_FOR_DETAILS = 4894,

    // Protocol layouts: printed in place of what cannot be produced
    TXT_PROT_INVALID_TOKEN = 4895,
    TXT_PROT_KK_ITEM_MISSING = 4896,
    TXT_PROT_IMAGE_ERROR = 4897,
    TXT_PROT_PDF_ERROR = 4898, // the PDF writer's message

    // Protocol layout editor: inserting lines
    TXT_PROT_INSERT_LINE = 5080,
    TXT_PROT_INSERT_PICTURE = 5081,
    TXT_PROT_KK_TABLE_START = 5082,
    TXT_PROT_KK_TABLE_END = 5083,
    TXT_PROT_KK_PICTURE = 5084,
    TXT_PROT_SELECTION_IS_PROMPT = 5085, // tooltip of "+Ask-Feld"
};
