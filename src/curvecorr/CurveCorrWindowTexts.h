#pragma once

// Numbers of the user-interface texts of the curve-correction window that curvecorr.lng does not
// hold (data/lang/<language>/curvecorr_window.lng). The numbers are stable: a number is never
// reused for another text.
enum eCurveCorrWindowText : int {
    TXT_KK_UNIT_M3H = 5250,
    TXT_KK_UNIT_FT3H = 5251,
    TXT_KK_METHOD = 5252,
    TXT_KK_INPUT_UNIT = 5253,
    TXT_KK_DEVICE = 5254,
    TXT_KK_FIT_STATUS = 5255,
    TXT_KK_COEFFICIENTS = 5256,
    TXT_KK_POINTS = 5257,
    TXT_KK_DELETE_ROWS = 5258,

    // Graph
    TXT_KK_SERIES_MEASURED = 5260,
    TXT_KK_SERIES_CORRECTED = 5261,
    TXT_KK_SERIES_CURVE = 5262,
    TXT_KK_SERIES_POINTS = 5263,

    // Protocol
    TXT_KK_CHOOSE_LAYOUT = 5270,
    TXT_KK_NO_LAYOUT = 5271, // folder
};
