#pragma once

#include "matrix/ValueType.h"

#include <QList>
#include <QSharedData>
#include <QSharedDataPointer>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// Access categories of column 5 ("Zugriff"); the code is the position in "AECNB".
enum eAccessCategory : int {
    ACCESS_ANZEIGEWERT = 0,          // "A": display value, read-only
    ACCESS_EICHSCHALTER = 1,         // "E"
    ACCESS_CODEWORT = 2,             // "C"
    ACCESS_FREI = 3,                 // "N": freely programmable
    ACCESS_EICHSCHALTER_CODEWORT = 4, // "B"
    ACCESS_CATEGORY_COUNT
};

// The letter of an access category ("A", "E", "C", "N", "B"), '?' outside the range.
QChar AccessCategoryLetter(int access);
// The category of a letter, -1 when the text is not exactly one of the five letters.
int AccessCategoryFromText(QStringView text);
// The numbered "Zugriff" text of a category in the current language ("???" outside the range).
QString AccessCategoryText(int access);

// The texts of a definition in the three languages (0 German, 1 English, 2 Russian) and its
// menu. The definitions of one macro in the versions of a catalogue mostly have equal texts and
// then share one block; changing a definition's texts copies its block first.
struct sValueTexts : QSharedData
{
    QString text[3];
    QString description[3];
    QStringList menuKeys;
    QStringList menuTexts[3];

    bool operator==(const sValueTexts& other) const;
};

// One register definition: a distinct matrix row. A row that is identical in several matrix
// versions exists once and carries one bit per version in versionMask. All definitions of one
// macro form a ring through next; the catalogue's head definition of the macro is its entry.
class CDeviceValue
{
public:
    // A reference by macro name (the conversion references of column 7 and the second list of
    // column 13): the name and the definition it resolved to (any member of that macro's ring;
    // resolve it for the device's version before use). The referenced registers are read per
    // call, never into the definition, which devices of several threads share.
    struct sReference
    {
        QString name;
        CDeviceValue* value = nullptr;
    };

    QString macro;
    quint32 versionMask = 0;      // bit i: the catalogue's i-th version uses this definition
    QString minimum;
    QString maximum;
    QString defaultValue;         // for menu16_t the menu index
    CDeviceValue* next = nullptr; // next definition of the same macro (ring)
    qint32 position = -1;         // index in the catalogue's list of definitions
    qint32 registerNumber = 0;    // 1-based
    qint32 registerCount = 0;
    QString coordLetters;
    qint32 coordNumber = 0;
    eValueType type = T_UNKNOWN;
    bool isUnsigned = false;
    bool isHexInput = false;      // the format ends in "x" or "X"
    qint32 access = ACCESS_ANZEIGEWERT;
    QString unit[2];              // [0] languages 0 and 1, [1] language 2; "&MACRO" is variable
    QList<sReference> references;
    QList<sReference> references2;
    quint64 visibilityMask = 0;
    qint32 blockEndRegister = 0;
    bool supplied = false;        // the Russian supplement gave the language-2 entries
    CDeviceValue* variableUnit = nullptr;
    QString format;

    // "%s-%d" of the coordinate letters and number, e.g. "C-12".
    QString CoordinateText() const;
    bool IsVariableUnit() const { return unit[0].startsWith(u'&'); }
    bool IsHeading() const { return coordNumber == 0; }

    // Texts of a language (0 German, 1 English, 2 Russian; others count as German).
    const QString& Text(int language) const { return m_texts->text[LanguageIndex(language)]; }
    const QString& Description(int language) const { return m_texts->description[LanguageIndex(language)]; }
    const QStringList& MenuTexts(int language) const { return m_texts->menuTexts[LanguageIndex(language)]; }
    const QStringList& MenuKeys() const { return m_texts->menuKeys; }
    const sValueTexts& Texts() const { return *m_texts; }
    // The texts to change, no longer shared with another definition. Only while the catalogue
    // is loaded: afterwards definitions are read by several threads.
    sValueTexts& EditTexts() { return *m_texts; }
    // Takes over the other definition's block when the texts are equal. True when the two
    // share one block now.
    bool ShareTexts(const CDeviceValue& other);
    // The unit text of a language; language 2 has its own unit. For a variable unit this is
    // the "&MACRO" text: the displayed value of variableUnit is the real unit.
    const QString& Unit(int language) const { return unit[LanguageIndex(language) == 2 ? 1 : 0]; }
    // The same in the current user-interface language.
    const QString& Text() const;
    const QString& Description() const;
    const QStringList& MenuTexts() const;
    const QString& Unit() const;

    // The definition of this one's ring that the version with this bit uses, or nullptr when the
    // macro does not exist in that version.
    const CDeviceValue* ForVersion(quint32 versionBit) const;
    CDeviceValue* ForVersion(quint32 versionBit);

    static int LanguageIndex(int language) { return language >= 0 && language <= 2 ? language : 0; }

private:
    QSharedDataPointer<sValueTexts> m_texts{new sValueTexts};
};
