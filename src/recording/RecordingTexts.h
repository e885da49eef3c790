#pragma once

// Numbers of the user-interface texts of CSV recording and the log player (see app/UiText.h; the
// texts are in data/lang/<language>/recording.lng). The numbers are stable: translation files refer
// to them, so a number is never reused for another text.
enum eRecordingText : int {
    // Recording a value list into a CSV file
    TXT_REC_START = 892,
    TXT_REC_STOP = 894,
    TXT_REC_DURATION = 895, // elapsed time
    TXT_REC_DIALOG_TITLE = 130,
    TXT_REC_FILE = 133,
    TXT_REC_INTERVAL = 238,
    TXT_REC_SECONDS = 1104,
    TXT_REC_ASK_STOP = 134, // file name
    TXT_REC_INTERVAL_INVALID = 1170,
    TXT_REC_ASK_OVERWRITE = 1171, // file name

    // Log player
    TXT_REC_CHOOSE_LOG_FILE = 527,
    TXT_REC_LOG_FILES = 492,
    TXT_REC_LOG_PLAYER = 609,
    TXT_REC_LOG_READ_ERROR = 622, // file name
    TXT_REC_WRONG_VERSION = 1161,
    TXT_REC_INVALID_FILE = 710,
    TXT_REC_WRONG_FIELD_COUNT = 1162,
    TXT_REC_UNEXPECTED_END = 1160,
};
