#pragma once

// Numbers of the user-interface texts of the firmware flashing tool (see app/UiText.h; the texts
// are in data/lang/<language>/flash.lng). The numbers are stable: translation files refer to them,
// so a number is never reused for another text.
enum eFlashText : int {
    // Firmware flashing tool
    TXT_FLASH_TITLE = 1670,
    TXT_FLASH_CHOOSE_FILE = 1671,
    TXT_FLASH_FILE_TYPE = 1672, // file type name in the file chooser
    TXT_FLASH_START = 5500,
    TXT_FLASH_STOP = 5501, // the start button while a run is active
};
