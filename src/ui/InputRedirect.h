#pragma once

#include <QObject>

// The keyboard redirection of the program's windows: page up/down and the arrow keys scroll
// the shown screen of the main window that holds the focus, unless the focus is in a text
// field, a combo box, a grid or a tab bar, where the keys keep their own meaning. A command is
// taken only when the screen has a scroll bar in that direction. (The wheel already goes to the
// window under the pointer.)
class CInputRedirect : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
