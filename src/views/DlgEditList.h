#pragma once

#include "views/ValueChooser.h"
#include "views/ValueList.h"

#include <QDialog>

#include <memory>
#include <vector>

class CDeviceValue;
class CListCtrlDragOrder;
class CTreeValues;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTreeWidgetItem;

// The list editor "Liste bearbeiten - <title> (<kind>)": the list name, the device (kind 2) or
// matrix version (other kinds) whose values the tree shows, the value tree with its search field,
// and the ordered entries. "Speichern" builds the new list: the caller hands it to the catalogue's
// ReplaceList. Kind 4 has no editor.
class CDlgEditList : public QDialog
{
    Q_OBJECT
public:
    enum eButton : int { BUTTON_ADD, BUTTON_TOP, BUTTON_UP, BUTTON_DOWN, BUTTON_END, BUTTON_DELETE, BUTTON_COUNT };

    // isNew: the list is not in the catalogue yet, so "Speichern" builds it even unchanged.
    CDlgEditList(const sValueList& list, bool isNew, const sValueSource& source, QWidget* parent = nullptr);
    ~CDlgEditList() override;

    // The list built by "Speichern"; nullptr when no entries were left (an existing list is then
    // deleted).
    std::unique_ptr<sValueList> TakeResult() { return std::move(m_result); }

    // Adds the tree's chosen value with the key of the list's kind at the end, unless the same
    // value with the same key is there already.
    void AddSelectedValue();
    // The same for a value (a value node was double-clicked).
    void AddValue(CDeviceValue* value);
    // The entries in their shown order.
    std::vector<sValueListEntry> Entries() const;
    bool Changed() const;

    QLineEdit* TitleField() const { return m_title; }
    QComboBox* DeviceChoice() const { return m_values->DeviceChoice(); }
    QComboBox* VersionChoice() const { return m_values->VersionChoice(); }
    QLineEdit* SearchField() const { return m_values->SearchField(); }
    CTreeValues* Tree() const { return m_values->Tree(); }
    CListCtrlDragOrder* EntryList() const { return m_entries; }
    QPushButton* Button(eButton button) const { return m_buttons[button]; }

    // "Speichern": acts as "Abbrechen" when neither title nor entries changed (for a list
    // already in the catalogue).
    void accept() override;

    // "%s - %s (%s)": "Liste bearbeiten", the title and the kind's text.
    static QString Caption(const sValueList& list);

private:
    void AddEntry(const sValueListEntry& entry);
    QTreeWidgetItem* NewRow(const sValueListEntry& entry);
    sValueListEntry EntryOf(const QTreeWidgetItem* row) const;

    const sValueList& m_list;
    bool m_isNew;
    // Every entry the editor has shown; a row names its entry by index.
    std::vector<sValueListEntry> m_known;
    std::unique_ptr<sValueList> m_result;

    QLineEdit* m_title;
    CValueChooser* m_values;
    CListCtrlDragOrder* m_entries;
    QPushButton* m_buttons[BUTTON_COUNT] = {};
};
