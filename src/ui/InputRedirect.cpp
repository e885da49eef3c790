/*
 * Application-level key filter that turns page and arrow keys into scroll commands for the shown
 * screen of the main window that holds the focus. KeepsKeys decides whether the focused widget or
 * any of its ancestors keeps the keys. eventFilter maps the key to a slider action and an
 * orientation and passes both to CurrentScreen()->ScrollCommand, whose result decides whether the
 * key is consumed.
 */
#include "ui/InputRedirect.h"

#include "ui/MainForm.h"
#include "ui/MainFrame.h"
#include "ui/Screen.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTextEdit>

namespace {

bool KeepsKeys(const QWidget* focus)
{
    // Walks up from the focus through every parent, so a key pressed in a child of a combo box or
    // an item view (its line edit or viewport) also stays there.
    for (const QWidget* widget = focus; widget; widget = widget->parentWidget())
        if (qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QTextEdit*>(widget) ||
            qobject_cast<const QPlainTextEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget) ||
            qobject_cast<const QComboBox*>(widget) || qobject_cast<const QAbstractItemView*>(widget) ||
            qobject_cast<const QTabBar*>(widget))
            return true;
    return false;
}

} // namespace

bool CInputRedirect::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    // Without a focus widget (a screen of nothing focusable) the key goes to the window itself.
    QWidget* focus = QApplication::focusWidget();
    QWidget* target = focus ? focus : qobject_cast<QWidget*>(watched);
    // Acting only when watched is the target means each key press is handled once, on its delivery
    // to the focus widget, and not again while it propagates to parents.
    if (!target || watched != target || KeepsKeys(target))
        return false;
    auto* frame = qobject_cast<CMainFrame*>(target->window());
    if (!frame)
        return false;
    Qt::Orientation orientation = Qt::Vertical;
    QAbstractSlider::SliderAction action;
    switch (static_cast<QKeyEvent*>(event)->key()) {
    case Qt::Key_PageUp:
        action = QAbstractSlider::SliderPageStepSub;
        break;
    case Qt::Key_PageDown:
        action = QAbstractSlider::SliderPageStepAdd;
        break;
    case Qt::Key_Up:
        action = QAbstractSlider::SliderSingleStepSub;
        break;
    case Qt::Key_Down:
        action = QAbstractSlider::SliderSingleStepAdd;
        break;
    case Qt::Key_Left:
        orientation = Qt::Horizontal;
        action = QAbstractSlider::SliderSingleStepSub;
        break;
    case Qt::Key_Right:
        orientation = Qt::Horizontal;
        action = QAbstractSlider::SliderSingleStepAdd;
        break;
    default:
        return false;
    }
    return frame->Form()->CurrentScreen()->ScrollCommand(orientation, action);
}
