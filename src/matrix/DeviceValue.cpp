/*
 * Implements the access-category helpers and the text and version lookups of register definitions.
 * Texts live in a shared block, so equal definitions of one macro can use one copy. ForVersion
 * walks the macro's ring of definitions to find the one a version uses.
 */
#include "matrix/DeviceValue.h"

#include "base/Language.h"
#include "base/UiText.h"
#include "matrix/MatrixTexts.h"

namespace {
// Sized one larger than the category count to hold the string literal's terminator. A letter's
// position here is its category code.
constexpr char kAccessLetters[ACCESS_CATEGORY_COUNT + 1] = "AECNB";
} // namespace

QChar AccessCategoryLetter(int access)
{
    return access >= 0 && access < ACCESS_CATEGORY_COUNT ? QChar::fromLatin1(kAccessLetters[access]) : QChar(u'?');
}

int AccessCategoryFromText(QStringView text)
{
    if (text.size() != 1)
        return -1;
    for (int access = 0; access < ACCESS_CATEGORY_COUNT; ++access) {
        if (text.front() == QLatin1Char(kAccessLetters[access]))
            return access;
    }
    return -1;
}

QString AccessCategoryText(int access)
{
    static constexpr int kTexts[ACCESS_CATEGORY_COUNT] = {
        TXT_MX_ACCESS_ANZEIGEWERT, TXT_MX_ACCESS_EICHSCHALTER, TXT_MX_ACCESS_CODEWORT,
        TXT_MX_ACCESS_FREI, TXT_MX_ACCESS_EICHSCHALTER_CODEWORT,
    };
    return access >= 0 && access < ACCESS_CATEGORY_COUNT ? LoadUiText(kTexts[access]) : QStringLiteral("???");
}

QString CDeviceValue::CoordinateText() const
{
    return coordLetters + u'-' + QString::number(coordNumber);
}

bool sValueTexts::operator==(const sValueTexts& other) const
{
    for (int language = 0; language < 3; ++language)
        if (text[language] != other.text[language] || description[language] != other.description[language]
            || menuTexts[language] != other.menuTexts[language])
            return false;
    return menuKeys == other.menuKeys;
}

bool CDeviceValue::ShareTexts(const CDeviceValue& other)
{
    // constData is used throughout so the comparison never detaches (copies) the shared block.
    // Equal pointers already share, so nothing is compared.
    if (m_texts.constData() == other.m_texts.constData())
        return true;
    if (!(*m_texts.constData() == *other.m_texts.constData()))
        return false;
    // Assigning the pointer drops this definition's own block and raises the reference count of
    // the other's.
    m_texts = other.m_texts;
    return true;
}

const QString& CDeviceValue::Text() const
{
    return Text(CLanguage::Instance().Current());
}

const QString& CDeviceValue::Description() const
{
    return Description(CLanguage::Instance().Current());
}

const QStringList& CDeviceValue::MenuTexts() const
{
    return MenuTexts(CLanguage::Instance().Current());
}

const QString& CDeviceValue::Unit() const
{
    return Unit(CLanguage::Instance().Current());
}

const CDeviceValue* CDeviceValue::ForVersion(quint32 versionBit) const
{
    const CDeviceValue* value = this;
    // Starts at this definition and stops once the ring leads back to it or ends in nullptr. It
    // returns the first definition whose mask has the bit.
    do {
        if (value->versionMask & versionBit)
            return value;
        value = value->next;
    } while (value && value != this);
    return nullptr;
}

CDeviceValue* CDeviceValue::ForVersion(quint32 versionBit)
{
    return const_cast<CDeviceValue*>(static_cast<const CDeviceValue*>(this)->ForVersion(versionBit));
}
