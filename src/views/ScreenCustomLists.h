#pragma once

#include "views/ScreenValues.h"

class CDeviceWerte;
class CListCustomLists;
struct sValueSource;

// "Listen": the stored lists. Its header adds "ausgewählte Liste löschen", "neue Liste
// definieren", the default toggle and "Liste bearbeiten"; creating, editing and deleting are
// disabled while the grid records. Lists change only through the catalogue's ReplaceList, whose
// notifications keep every list screen of every window in step.
class CScreenCustomLists final : public CScreenValues
{
    Q_OBJECT
public:
    explicit CScreenCustomLists(CSite* site, QWidget* parent = nullptr);

    CListCustomLists* Lists() const;

    // "neue Liste definieren": the kind dialog, then the editor; a list with entries is added
    // and chosen.
    void NewList();
    // The editor on a user or site list; its result replaces the list (no entries: removes it).
    void EditList(const sValueList* list);
    // Asks "Wollen Sie die Liste %s wirklich löschen?" and removes the list on Yes.
    void DeleteList(const sValueList* list);
    // Makes the chosen list the default one, or clears the default when it is.
    void ToggleDefaultList();

protected:
    void OnNotification(sNotification& notification) override;
    void UpdateCommands() override;

private:
    sValueSource EditContext(const CDeviceWerte* version) const;
    void ShowContextMenu(int row, const QPoint& globalPosition);
};
