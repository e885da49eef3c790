#pragma once

#include "ui/Widget.h"

#include <QIcon>
#include <QList>
#include <QString>

#include <functional>

// The list of the screens' left panels: one line of text per row, the row under the pointer
// highlighted, the chosen row drawn selected. Header rows (bold) and empty rows separate the
// items and cannot be chosen. Before a click changes the chosen row the guard is asked, so that
// a screen can keep the row (for example while its grid records).
class CSparkHoverList : public CScrollableWidget
{
    Q_OBJECT
public:
    static constexpr int kRowHeight = 22;

    enum eRowKind : int { ROW_ITEM, ROW_HEADER, ROW_EMPTY };
    struct sRow
    {
        QString text;
        eRowKind kind = ROW_ITEM;
        // Small icons in front of the text; the texts of all rows start after the most markers
        // any row has.
        QList<QIcon> markers;
    };

    explicit CSparkHoverList(QWidget* parent = nullptr);

    // New rows; no row is chosen afterwards.
    void SetRows(QList<sRow> rows);
    int RowCount() const { return int(m_rows.size()); }
    const sRow& Row(int row) const { return m_rows[row]; }
    bool IsChoosable(int row) const;
    // The chosen row, -1 for none.
    int CurrentRow() const { return m_current; }
    // Chooses a row without asking (-1 or a row that cannot be chosen: none) and scrolls it into
    // view.
    void SetCurrentRow(int row);
    // What the user does by clicking a row: asks the guard, chooses the row and tells RowChosen.
    // False when the row cannot be chosen or the guard keeps the current one.
    bool ChooseRow(int row);
    void SetChoiceGuard(std::function<bool(int row)> guard) { m_guard = std::move(guard); }

    // The row at a point of the widget, -1 below the last row.
    int RowAt(const QPoint& point) const;
    int HoverRow() const { return m_hoverRow; }

signals:
    void RowChosen(int row);
    void ContextMenuRequested(int row, const QPoint& globalPosition);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void OnHoverChanged(bool hovered) override;

private:
    QList<sRow> m_rows;
    int m_markerColumns = 0;
    int m_current = -1;
    int m_hoverRow = -1;
    std::function<bool(int row)> m_guard;
};
