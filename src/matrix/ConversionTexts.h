#pragma once

// Numbers of the value conversions' user-interface texts (see app/UiText.h). The numbers are
// stable: translation files refer to them.
enum eConversionText : int {
    TXT_CV_MESSAGE_FEHLER = 2200,
    TXT_CV_MESSAGE_HINWEIS = 2201,
    TXT_CV_MESSAGE_WARNUNG = 2202,
};
