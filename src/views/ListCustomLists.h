#pragma once

#include "views/ListValues.h"

class QMenu;
struct sListChange;

// The "Listen" panel: the stored lists of the catalogue that pass the filter, the universal
// ones under "Universell", then the site-specific ones under "Anlagenspezifisch". The first
// panel of the process loads the catalogue. User and site lists offer "Bearbeiten" and
// "Löschen" in their context menu.
class CListCustomLists final : public CListValues
{
    Q_OBJECT
public:
    explicit CListCustomLists(QWidget* parent = nullptr);

    // Keeps the chosen list object while it is shown, else the first shown list of its title;
    // a full refill then falls back to the default list and the first list, and first rebuilds
    // the variable-unit lists for the device.
    void Refill(bool full) override;
    // The chosen list's title.
    QString SelectedKey() const override;
    // A list is being replaced: rows (and the choice) take the new list in its place.
    void ListChanging(const sListChange& change);

    // The context menu of a row, nullptr for a list that cannot be edited. Its commands are
    // disabled while editCommandsEnabled is false (the screen's grid records).
    QMenu* BuildContextMenu(int row, bool editCommandsEnabled);

signals:
    void EditRequested(const sValueList* list);
    void DeleteRequested(const sValueList* list);
};
