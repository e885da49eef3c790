#pragma once

#include <QObject>
#include <QString>

class QTableView;

// The look of a grid's headers, and whose its column widths are: the grid fits them itself until
// the user drags a column border with the mouse (the header also resizes sections by itself: a
// new model, hidden columns).
class CGridColumnWidths : public QObject
{
public:
    // Styles the grid's headers, with tableRule as the style of the table itself, and watches its
    // horizontal header.
    CGridColumnWidths(QTableView* grid, const QString& tableRule);

    bool UserWidths() const { return m_userWidths; }
    // The grid fits its columns again.
    void Reset() { m_userWidths = false; }
    // While the grid sets widths itself, they are not the user's.
    void SetFitting(bool fitting) { m_fitting = fitting; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool m_headerPressed = false;
    bool m_fitting = false;
    bool m_userWidths = false;
};
