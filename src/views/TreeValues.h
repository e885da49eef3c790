#pragma once

#include "views/ValueFilter.h"

#include <QTreeWidget>

class CDeviceValue;
class CDeviceWerte;

// The value tree of the list editor: the values of one matrix version that pass the search
// text, grouped under the version's column headings, one node per value with its display text.
// A new fill keeps the chosen value chosen while it is still shown.
class CTreeValues : public QTreeWidget
{
    Q_OBJECT
public:
    explicit CTreeValues(QWidget* parent = nullptr);

    // Fills the tree for a version (nullptr: empty) and a filter (its search text, macro option
    // and language).
    void Fill(const CDeviceWerte* version, const sValueFilter& filter);
    // The value of the chosen node; nullptr for a heading or without a choice.
    CDeviceValue* SelectedValue() const;
    // The value node of a macro, nullptr when it is not shown.
    QTreeWidgetItem* ItemOf(const QString& macro) const;

signals:
    // A value node was double-clicked.
    void ValueActivated(CDeviceValue* value);

private:
    static CDeviceValue* ValueOf(const QTreeWidgetItem* item);
};
