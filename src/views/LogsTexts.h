#pragma once

// Numbers of the user-interface texts of the logs screen (see base/UiText.h; the texts are in
// data/lang/<language>/logs.lng). The numbers are stable: translation files refer to them, so a
// number is never reused for another text.
enum eLogsText : int {
    TXT_LOGS_DELETE_HISTORY_QUESTION = 4400,
    TXT_LOGS_STOPPED_ANSWERING = 4401, // device
    TXT_LOGS_NO_ANSWER = 4402,         // device
    TXT_LOGS_UNREADABLE = 4403,        // reason
    TXT_LOGS_HEADER_INVALID = 4404,
    TXT_LOGS_REQUESTS_FAILED = 4405,   // failed, all
    TXT_LOGS_COMMUNICATION = 4406,     // heading of the communication figures
};
