#pragma once

#include <QString>

// The system's text for an errno value, for the technical messages of the transports.
QString SystemErrorText(int error);
