#pragma once

#include "ui/SparkHoverList.h"
#include "views/ValueFilter.h"

#include <utility>
#include <vector>

class CDevice;
struct sValueList;

// The left panel of the "Werte" and "Listen" screens: a hover list whose rows show lists (the
// groups of a device or the stored lists) that pass the screen's value filter for the window's
// device. The screen refills it and sets the chosen list into its grid.
class CListValues : public CSparkHoverList
{
    Q_OBJECT
public:
    explicit CListValues(QWidget* parent = nullptr);

    void SetDevice(CDevice* device) { m_device = device; }
    CDevice* Device() const { return m_device; }
    void SetFilter(const sValueFilter& filter) { m_filter = filter; }
    const sValueFilter& Filter() const { return m_filter; }

    // Fills the rows again for the device and the filter and chooses a row again. A full refill
    // (new device, login, list change) may choose a fallback row; a search refill only finds the
    // chosen list again.
    virtual void Refill(bool full) = 0;

    // The list of a row (nullptr for header and empty rows) and of the chosen row.
    const sValueList* ListAt(int row) const;
    const sValueList* SelectedList() const { return ListAt(CurrentRow()); }
    int RowOf(const sValueList* list) const;
    // Chooses the row of a shown list without asking; false when it is not shown.
    bool SelectList(const sValueList* list);

    // The saved window state's "selectedlist": the chosen list's key (empty without one), and a
    // key to choose at the next fill where that list is shown.
    virtual QString SelectedKey() const = 0;
    void SetRestoredKey(const QString& key) { m_restoredKey = key; }

protected:
    // New rows with the list each one shows (nullptr for header and empty rows).
    void SetListRows(const QList<sRow>& rows, std::vector<const sValueList*> lists);
    // The restored key once: later fills keep the user's choice.
    QString TakeRestoredKey() { return std::exchange(m_restoredKey, QString()); }
    // Lets a row show another list object in place of one (nullptr: the row shows no list).
    void ReplaceRowList(const sValueList* oldList, const sValueList* newList);

private:
    CDevice* m_device = nullptr;
    sValueFilter m_filter;
    std::vector<const sValueList*> m_rowLists;
    QString m_restoredKey;
};
