#pragma once

// Numbers of the user-interface texts of the curve-correction transfer that curvecorr.lng does
// not hold (data/lang/<language>/curvecorr_core.lng). The numbers are stable: a number is never
// reused for another text.
enum eCurveCorrCoreText : int {
    TXT_KK_MENU_ENTRY_MISSING = 5225, // macro, menu entry
    TXT_KK_NO_FIT_RESULT = 5226,
    TXT_KK_NO_POINTS = 5227,
};
