/*
 * Holds the process-wide language as a singleton that starts as German. From the language it
 * derives the Qt locale, a Windows locale id, the two-letter code and the clock style. Set clamps
 * the number, stores it, and recomputes the locale and clock style together. The free functions
 * map a language to its module folder and a locale name to a default language.
 */
#include "base/Language.h"

#include <QTime>

CLanguage& CLanguage::Instance()
{
    static CLanguage instance;
    return instance;
}

CLanguage::CLanguage()
    : m_locale(LocaleFor(LANG_GERMAN))
{
}

QLocale CLanguage::LocaleFor(int language)
{
    switch (language) {
    case LANG_ENGLISH: return QLocale(QLocale::English, QLocale::UnitedStates);
    case LANG_RUSSIAN: return QLocale(QLocale::Russian, QLocale::Russia);
    default: return QLocale(QLocale::German, QLocale::Germany);
    }
}

int CLanguage::LocaleId() const
{
    switch (m_language) {
    case LANG_ENGLISH: return 1033;
    case LANG_RUSSIAN: return 1049;
    default: return 1031;
    }
}

QString CLanguage::Code() const
{
    switch (m_language) {
    case LANG_ENGLISH: return QStringLiteral("en");
    case LANG_RUSSIAN: return QStringLiteral("ru");
    default: return QStringLiteral("de");
    }
}

bool CLanguage::Set(int language)
{
    if (language < LANG_GERMAN || language > LANG_RUSSIAN)
        language = LANG_GERMAN;
    // On a fresh instance, Set(0) returns false because the constructor already holds German and
    // its locale.
    if (language == m_language && m_locale == LocaleFor(language))
        return false;
    m_language = language;
    m_locale = LocaleFor(language);
    // The clock style is whatever the language's own time form uses.
    QString now = m_locale.toString(QTime(13, 0), QLocale::ShortFormat);
    // Narrow and ordinary no-break spaces become plain spaces so that " PM" is found: English
    // "1:00 PM" gives a twelve-hour clock, German "13:00" does not.
    now.replace(QChar(0x202F), u' ').replace(QChar(0x00A0), u' ');
    m_twelveHour = now.contains(QStringLiteral(" AM")) || now.contains(QStringLiteral(" PM"));
    return true;
}

QString LanguageModuleName(int language)
{
    switch (language) {
    case LANG_ENGLISH: return QStringLiteral("en_US");
    case LANG_RUSSIAN: return QStringLiteral("ru_RU");
    default: return {};
    }
}

int DefaultLanguageForLocale(const QString& localeName)
{
    if (localeName.startsWith(QStringLiteral("de")))
        return LANG_GERMAN;
    if (localeName.startsWith(QStringLiteral("ru")))
        return LANG_RUSSIAN;
    return LANG_ENGLISH;
}
