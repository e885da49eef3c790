#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QtGlobal>

class CDeviceValue;

// One matrix version of the catalogue: its definitions in display order (shared with the other
// versions where identical), its column headings and path numbers.
class CDeviceWerte
{
public:
    CDeviceWerte(qint32 versionNumber, quint32 versionBit, const QString& filePath);

    qint32 VersionNumber() const { return m_versionNumber; }
    quint32 VersionBit() const { return m_versionBit; }
    const QString& FilePath() const { return m_filePath; }

    // Definitions in display order: column number of the coordinate letters, then line number.
    const QList<CDeviceValue*>& Values() const { return m_values; }
    int Count() const { return int(m_values.size()); }

    // The first definition in display order with this macro (case-sensitive), or nullptr.
    CDeviceValue* Find(QStringView macro) const;
    // The first definition in display order at this coordinate, or nullptr.
    CDeviceValue* FindByCoordinate(QStringView letters, int number) const;
    // Block end register of the first definition with this register number; 0 if none.
    qint32 BlockEndRegister(qint32 registerNumber) const;

    // Column headings (language 0..2) and path numbers (0..8), indexed by column number; a
    // column without heading row has an empty heading and path number 0.
    QString Heading(int column, int language) const;
    const QStringList& Headings(int language) const;
    bool HeadingSupplied(int column) const;
    const QList<quint8>& HeadingSuppliedFlags() const { return m_headingSupplied; }
    quint8 PathNumber(int column) const;
    const QList<quint8>& PathNumbers() const { return m_pathNumbers; }
    int ColumnCount() const { return int(m_pathNumbers.size()); }
    bool HasHeading(int column) const;

    // Column number of coordinate letters: "A".."Z" = 0..25, "AA".."ZZ" = 26..701; -1 for
    // anything else.
    static int ColumnNumber(QStringView letters);

    // Building the version (catalogue loader and supplement only).
    void AddValue(CDeviceValue* value) { m_values.append(value); }
    void SetHeading(int column, const QString& german, const QString& english, quint8 pathNumber);
    void SetSuppliedHeading(int column, const QString& russian);
    // Copies the language-1 headings into language 2 for columns the supplement did not supply.
    void CopyEnglishHeadings();
    // Sorts into display order (stable) and builds the lookup index.
    void SortForDisplay();

private:
    void EnsureColumn(int column);

    qint32 m_versionNumber;
    quint32 m_versionBit;
    QString m_filePath;
    QList<CDeviceValue*> m_values;
    QList<qint32> m_byMacro; // indices into m_values, sorted by macro, display order among equals
    QStringList m_headings[3];
    QList<quint8> m_headingSupplied;
    QList<quint8> m_pathNumbers;
    QList<quint8> m_hasHeading;
};
