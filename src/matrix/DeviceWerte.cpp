/*
 * Holds one catalogue version's definitions and its column headings. SortForDisplay must run after
 * the definitions are added: it orders them by coordinate and builds the macro index, and both
 * Find and FindByCoordinate binary-search those orders. Headings are kept per column in parallel
 * arrays that EnsureColumn grows together. Russian headings come from the supplement, and
 * CopyEnglishHeadings fills in the rest.
 */
#include "matrix/DeviceWerte.h"

#include "matrix/DeviceValue.h"

#include <algorithm>

CDeviceWerte::CDeviceWerte(qint32 versionNumber, quint32 versionBit, const QString& filePath)
    : m_versionNumber(versionNumber)
    , m_versionBit(versionBit)
    , m_filePath(filePath)
{
}

int CDeviceWerte::ColumnNumber(QStringView letters)
{
    const auto isUpper = [](QChar c) { return c >= u'A' && c <= u'Z'; };
    if (letters.size() == 1 && isUpper(letters[0]))
        return letters[0].unicode() - u'A';
    // Two letters continue after Z in spreadsheet order, since 1729 is 26 * 'A' + 'A' - 26. So
    // "AA" gives 26, "BA" 52 and "ZZ" 701.
    if (letters.size() == 2 && isUpper(letters[0]) && isUpper(letters[1]))
        return 26 * letters[0].unicode() + letters[1].unicode() - 1729;
    return -1;
}

void CDeviceWerte::SortForDisplay()
{
    // Column numbers are computed once; the sort is stable so rows of one coordinate keep their
    // file order.
    QList<QPair<qint64, CDeviceValue*>> keyed;
    keyed.reserve(m_values.size());
    for (CDeviceValue* value : std::as_const(m_values))
        keyed.append({(qint64(ColumnNumber(value->coordLetters)) << 32) + quint32(value->coordNumber), value});
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (qsizetype i = 0; i < keyed.size(); ++i)
        m_values[i] = keyed[i].second;

    // m_byMacro holds positions into m_values ordered by macro. The stable sort keeps the
    // duplicates of one macro in display order, so Find returns the first of them.
    m_byMacro.resize(m_values.size());
    for (qsizetype i = 0; i < m_values.size(); ++i)
        m_byMacro[i] = qint32(i);
    std::stable_sort(m_byMacro.begin(), m_byMacro.end(),
                     [this](qint32 a, qint32 b) { return m_values[a]->macro < m_values[b]->macro; });
    m_values.squeeze();
    m_byMacro.squeeze();
}

CDeviceValue* CDeviceWerte::Find(QStringView macro) const
{
    const auto it = std::lower_bound(m_byMacro.begin(), m_byMacro.end(), macro,
                                     [this](qint32 index, QStringView key) { return QStringView(m_values[index]->macro) < key; });
    if (it == m_byMacro.end() || m_values[*it]->macro != macro)
        return nullptr;
    return m_values[*it];
}

CDeviceValue* CDeviceWerte::FindByCoordinate(QStringView letters, int number) const
{
    const int column = ColumnNumber(letters);
    if (column < 0)
        return nullptr;
    // Relies on m_values already being in display order; ColumnNumber is recomputed for each
    // comparison.
    const auto it = std::lower_bound(m_values.begin(), m_values.end(), qMakePair(column, number),
                                     [](const CDeviceValue* value, const QPair<int, int>& key) {
                                         const int valueColumn = ColumnNumber(value->coordLetters);
                                         return valueColumn != key.first ? valueColumn < key.first : value->coordNumber < key.second;
                                     });
    if (it == m_values.end() || (*it)->coordNumber != number || ColumnNumber((*it)->coordLetters) != column)
        return nullptr;
    return *it;
}

qint32 CDeviceWerte::BlockEndRegister(qint32 registerNumber) const
{
    // Linear scan: the first definition in display order with this register decides, and 0 means
    // none has it.
    for (const CDeviceValue* value : m_values) {
        if (value->registerNumber == registerNumber)
            return value->blockEndRegister;
    }
    return 0;
}

void CDeviceWerte::EnsureColumn(int column)
{
    // The size of m_pathNumbers stands for the column count of every per-column array. The arrays
    // grow together, with new entries empty or zero.
    if (column < m_pathNumbers.size())
        return;
    for (QStringList& headings : m_headings)
        headings.resize(column + 1);
    m_headingSupplied.resize(column + 1, 0);
    m_pathNumbers.resize(column + 1, 0);
    m_hasHeading.resize(column + 1, 0);
}

void CDeviceWerte::SetHeading(int column, const QString& german, const QString& english, quint8 pathNumber)
{
    if (column < 0)
        return;
    EnsureColumn(column);
    // Only German and English are set here. The Russian slot stays empty until SetSuppliedHeading
    // or CopyEnglishHeadings fills it.
    m_headings[0][column] = german;
    m_headings[1][column] = english;
    m_pathNumbers[column] = pathNumber;
    m_hasHeading[column] = 1;
}

void CDeviceWerte::SetSuppliedHeading(int column, const QString& russian)
{
    // A supplement heading for a column that the main file gave no heading is ignored.
    if (!HasHeading(column))
        return;
    m_headings[2][column] = russian;
    m_headingSupplied[column] = 1;
}

void CDeviceWerte::CopyEnglishHeadings()
{
    // Russian headings the supplement did not give fall back to the English ones.
    for (qsizetype column = 0; column < m_pathNumbers.size(); ++column) {
        if (!m_headingSupplied[column])
            m_headings[2][column] = m_headings[1][column];
    }
}

bool CDeviceWerte::HasHeading(int column) const
{
    return column >= 0 && column < m_hasHeading.size() && m_hasHeading[column];
}

QString CDeviceWerte::Heading(int column, int language) const
{
    const QStringList& headings = Headings(language);
    return column >= 0 && column < headings.size() ? headings[column] : QString();
}

const QStringList& CDeviceWerte::Headings(int language) const
{
    return m_headings[CDeviceValue::LanguageIndex(language)];
}

bool CDeviceWerte::HeadingSupplied(int column) const
{
    return column >= 0 && column < m_headingSupplied.size() && m_headingSupplied[column];
}

quint8 CDeviceWerte::PathNumber(int column) const
{
    return column >= 0 && column < m_pathNumbers.size() ? m_pathNumbers[column] : 0;
}
