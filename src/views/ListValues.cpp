/*
 * Keeps a vector beside the rows that maps each row to the list it shows, with nullptr for headers
 * and blank rows, and answers lookups in both directions.
 */
#include "views/ListValues.h"

#include <algorithm>

CListValues::CListValues(QWidget* parent)
    : CSparkHoverList(parent)
{
}

const sValueList* CListValues::ListAt(int row) const
{
    return row >= 0 && row < int(m_rowLists.size()) ? m_rowLists[size_t(row)] : nullptr;
}

int CListValues::RowOf(const sValueList* list) const
{
    // nullptr is refused, so header and blank rows are never matched as a list.
    if (!list)
        return -1;
    const auto found = std::find(m_rowLists.begin(), m_rowLists.end(), list);
    return found == m_rowLists.end() ? -1 : int(found - m_rowLists.begin());
}

bool CListValues::SelectList(const sValueList* list)
{
    const int row = RowOf(list);
    if (row < 0)
        return false;
    SetCurrentRow(row);
    return true;
}

void CListValues::SetListRows(const QList<sRow>& rows, std::vector<const sValueList*> lists)
{
    m_rowLists = std::move(lists);
    SetRows(rows);
}

void CListValues::ReplaceRowList(const sValueList* oldList, const sValueList* newList)
{
    std::replace(m_rowLists.begin(), m_rowLists.end(), oldList, newList);
}
