/*
 * Styles a grid's headers and tracks whether its column widths are the user's. An event filter on
 * the horizontal header's viewport notes whether a mouse button is down. A section resize while
 * the button is down counts as the user's unless the grid has switched fitting on. The grid
 * therefore has to wrap its own width changes in SetFitting(true/false).
 */
#include "views/GridColumnWidths.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QTableView>

CGridColumnWidths::CGridColumnWidths(QTableView* grid, const QString& tableRule)
    : QObject(grid)
{
    grid->verticalHeader()->hide();
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Rows get a fixed height of the font height plus 6, for example 22 for a 16-pixel font.
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 6);
    QHeaderView* header = grid->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setHighlightSections(false);
    grid->setStyleSheet(tableRule
                        + QStringLiteral("QHeaderView::section { background-color: rgb(212, 212, 212); color: rgb(51, 63, 72);"
                                         " border: none; border-right: 1px solid rgb(222, 222, 222); padding: 2px 4px; }"));
    // Mouse presses on the header arrive at its viewport, so that is where the filter goes.
    header->viewport()->installEventFilter(this);
    connect(header, &QHeaderView::sectionResized, this, [this] {
        // Resizes made without a press (a new model, hidden columns) or during fitting leave the
        // flag unchanged. Once set, it stays set until Reset.
        if (m_headerPressed && !m_fitting)
            m_userWidths = true;
    });
}

bool CGridColumnWidths::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress)
        m_headerPressed = true;
    else if (event->type() == QEvent::MouseButtonRelease)
        m_headerPressed = false;
    // Events are only observed, never consumed.
    return QObject::eventFilter(watched, event);
}
