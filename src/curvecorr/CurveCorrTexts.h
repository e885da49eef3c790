#pragma once

// Numbers of the user-interface texts of the characteristic-curve correction (see app/UiText.h; the
// texts are in data/lang/<language>/curvecorr.lng). The numbers are stable: translation files refer
// to them, so a number is never reused for another text.
enum eCurveCorrText : int {
    // Characteristic-curve correction dialog
    TXT_KK_TITLE = 5200, // dialog title and title of the transfer
    TXT_KK_POLYNOMIAL = 5201,
    TXT_KK_INTERPOLATION = 5202,
    TXT_KK_USE_TERMS = 5203,
    TXT_KK_CORRECTED_ONLY = 5204,
    TXT_KK_UP_TO_QMAX_1P4 = 5205,
    TXT_KK_SAVE_POINTS = 5206,
    TXT_KK_LOAD_POINTS = 5207,
    TXT_KK_CHOOSE_FILE = 5208,
    TXT_KK_FILE_INVALID = 5209, // file name
    TXT_KK_NON_POSITIVE_FLOW_IGNORED = 5210,
    TXT_KK_PROTOCOL = 5211,
    TXT_KK_RUN_FIT = 5212,
    TXT_KK_SHOW_CURVE = 5213,
    TXT_KK_INTERPOLATION_UNAVAILABLE = 5214,
    TXT_KK_POLYNOMIAL_IN_M3H = 5215,
    TXT_KK_MAXIMUM_POINTS = 5216, // number of points
    TXT_KK_TRANSFER_R1 = 5217,
    TXT_KK_TRANSFER_R2 = 5218,

    // Point grid columns and fit results
    TXT_KK_COLUMN_FLOW_M3H = 5220,
    TXT_KK_COLUMN_FLOW_ACFH = 5221,
    TXT_KK_COLUMN_ERROR = 5222,
    TXT_KK_CHI_SQUARE = 5223,
    TXT_KK_WEIGHTED_MEAN_ERROR = 5224,
};
