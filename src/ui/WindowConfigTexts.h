#pragma once

// Numbers of the user-interface texts of window configuration files (see app/UiText.h; the
// texts are in data/lang/<language>/windowconfig.lng). The numbers are stable: translation files
// refer to them, so a number is never reused for another text.
enum eWindowConfigText : int {
    TXT_WINCONF_SAVE_FAILED = 4660, // path
};
