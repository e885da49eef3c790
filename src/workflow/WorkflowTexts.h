#pragma once

// Numbers of the user-interface texts of the workflow dialog (see app/UiText.h; the texts are in
// data/lang/<language>/workflow.lng). The numbers are stable: translation files refer to them, so a
// number is never reused for another text.
enum eWorkflowText : int {
    // Workflow dialog buttons
    TXT_WF_BACK = 5400,
    TXT_WF_NEXT = 5401, // on a final screen the button reads TXT_OK
};
