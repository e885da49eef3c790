/*
 * Builds the application-wide style sheet from the Skin colours and loads the program's icons from
 * the Qt resources.
 */
#include "ui/Skin.h"

namespace Skin {

QString StyleSheet()
{
    // name() gives the "#rrggbb" form that style sheets accept.
    const auto c = [](const QColor& colour) { return colour.name(); };
    // The placeholders follow the arg order below: %6, the frame colour, borders menus and draws
    // their separators, and %7, the title background, is the hover colour of the new-window
    // button.
    return QStringLiteral(
               "QMenuBar { background: %1; color: %2; }"
               "QMenuBar::item { background: transparent; padding: 4px 10px; }"
               "QMenuBar::item:selected { background: %3; color: %4; }"
               "QMenu { background: %1; color: %2; border: 1px solid %6; }"
               "QMenu::item { padding: 4px 24px 4px 20px; }"
               "QMenu::item:selected { background: %3; color: %4; }"
               "QMenu::item:disabled { color: %5; }"
               "QMenu::item:disabled:selected { background: %1; color: %5; }"
               "QMenu::separator { height: 1px; background: %6; margin: 3px 6px; }"
               "QToolButton#newWindowButton { background: transparent; border: none; padding: 2px 6px; }"
               "QToolButton#newWindowButton:hover { background: %7; }"
               "QMainWindow, CScreen { background: %8; }")
        .arg(c(kMenuBackground), c(kMenuText), c(kMenuHoverBackground), c(kMenuHoverText), c(kMenuDisabledText),
             c(kFrame), c(kTitleBackground), c(kWindowBackground));
}

QIcon Icon(const QString& name)
{
    // Example: Icon("site") loads ":/icons/site.svg" from the compiled-in resources.
    return QIcon(QStringLiteral(":/icons/") + name + QStringLiteral(".svg"));
}

} // namespace Skin
