#pragma once

#include <QLocale>
#include <QString>

// The process-wide user-interface language: 0 German, 1 English, 2 Russian.
enum eLanguage : int { LANG_GERMAN = 0, LANG_ENGLISH = 1, LANG_RUSSIAN = 2 };

class CLanguage
{
public:
    static CLanguage& Instance();

    int Current() const { return m_language; }
    // Windows-style locale identifier of the language: 1031, 1033 or 1049.
    int LocaleId() const;
    // "de", "en" or "ru": used for the manual and workflow folders.
    QString Code() const;
    // Qt's own locale data for the language; never depends on the system's installed locales.
    const QLocale& Locale() const { return m_locale; }
    QChar DecimalMark() const { return m_language == LANG_ENGLISH ? u'.' : u','; }
    bool TwelveHourClock() const { return m_twelveHour; }

    // Sets the language (values outside 0..2 count as German) and derives locale and clock
    // style. Returns false when the language was already the current one.
    bool Set(int language);

    static QLocale LocaleFor(int language);

private:
    CLanguage();
    int m_language = LANG_GERMAN;
    QLocale m_locale;
    bool m_twelveHour = false;
};

// Folder name of the language module of a language ("en_US", "ru_RU"), empty for German.
QString LanguageModuleName(int language);

// The default language from a locale name ("de_DE" -> 0, "ru_RU" -> 2, anything else 1).
int DefaultLanguageForLocale(const QString& localeName);
