#pragma once

// Texts of the plots screen (numbers 4300-4399). The plot texts that the lists share live in
// ViewsTexts.h (4070-4106, 4134, 4135).
enum ePlotTextId : int {
    TXT_PLOT_EDIT = 4300,
    TXT_PLOT_DELETE_SELECTED = 4301,
    TXT_PLOT_SET_DEFAULT = 4302,
    TXT_PLOT_IS_DEFAULT = 4303,
    TXT_PLOT_EXPORT_CSV = 4304,
    TXT_PLOT_PIXEL_SIZE_INVALID = 4305, // lowest and highest size
    TXT_PLOT_PRINT_FIELD_INVALID = 4306, // lowest value
};
