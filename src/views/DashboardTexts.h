#pragma once

// Numbers of the user-interface texts of the dashboard's device picture and device choice (see
// app/UiText.h; the texts are in data/lang/<language>/dashboard.lng). The numbers are stable:
// translation files refer to them, so a number is never reused for another text.
enum eDashboardText : int {
    TXT_DASH_LOG_HAS_NO_PATH_VALUES = 4650, // path tooltip while the log player feeds the device
};
