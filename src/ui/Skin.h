#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

// The program's colours, style sheet and icons: the one place where the look is decided.
namespace Skin {

// Menus and the menu bar: dark slate with white text; the hovered item light with dark text.
inline const QColor kMenuBackground{0x2f, 0x3e, 0x4c};
inline const QColor kMenuText{0xff, 0xff, 0xff};
inline const QColor kMenuHoverBackground{0xdd, 0xe4, 0xea};
inline const QColor kMenuHoverText{0x1c, 0x26, 0x30};
inline const QColor kMenuDisabledText{0xa9, 0xb2, 0xba};

// Screens, panels and frames.
inline const QColor kWindowBackground{0xf0, 0xf0, 0xf0};
inline const QColor kPanelBackground{0xff, 0xff, 0xff};
inline const QColor kFrame{0xa0, 0xa8, 0xb0};
inline const QColor kTitleBackground{0x4a, 0x5b, 0x6c};
inline const QColor kTitleText{0xff, 0xff, 0xff};
inline const QColor kSiteBackground{0xe6, 0xe6, 0xe6}; // light grey of the site overview
inline const QColor kRowAlternate{0xf2, 0xf2, 0xf2};
inline const QColor kRowHover{0xcf, 0xe2, 0xf3};
inline const QColor kHeaderBackground{0x5d, 0x6d, 0x7e};
inline const QColor kHeaderText{0xff, 0xff, 0xff};
inline const QColor kDeviationText{0xc0, 0x00, 0x00};

// Tab bar.
inline const QColor kTabBarBackground{0xd5, 0xda, 0xdf};
inline const QColor kTabHighlight{0xff, 0xff, 0xff};
inline const QColor kTabHover{0xe8, 0xec, 0xf0};
inline const QColor kTabText{0x1c, 0x26, 0x30};

// The application-wide style sheet built from the colours above.
QString StyleSheet();

// An icon of the program's own set (scalable, so crisp at any device pixel ratio), by its
// file name without extension: "site", "state_error", "login", ...
QIcon Icon(const QString& name);

} // namespace Skin
