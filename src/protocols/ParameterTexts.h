#pragma once

// Numbers of the user-interface texts of the parameter check display and the parametrisation
// dialog that protocols.lng does not hold (data/lang/<language>/parameters.lng). The numbers
// are stable: a number is never reused for another text. 4900 and 4901, the message-box buttons
// Retry and Ignore, are in that file too; their ids are in ui/UiTexts.h.
enum eParameterText : int {
    TXT_PAR_CHECK_TITLE = 4902,     // title of the window with the check's whole text
    TXT_PAR_REFERENCE_CREATED = 4903, // path
};
