#pragma once

// Prepares the process for the embedded browser of the workflow pages. Call before the
// QApplication is created: it shares OpenGL contexts (the browser's widgets need it), registers
// the "goto:" scheme of workflow pages so that their links reach the program, and switches
// Chromium's sandbox off when the process runs as root, where Chromium refuses to start with it.
void PrepareEmbeddedBrowser();
