#pragma once

#include <QHash>
#include <QString>

#include <shared_mutex>

// Numbered user-interface texts. The German table is built into the program; English and
// Russian come from the language modules "lang/en_US" and "lang/ru_RU" of the program folder.
// A table is a folder of ".lng" files (one per subsystem, so that each keeps its own texts);
// a number may occur only once in the whole folder.
//
// File format (UTF-8): one text per line, "<number><TAB><text>"; lines starting with "#" and
// empty lines are ignored. In the text, "\n", "\r", "\t" and "\\" stand for a line feed, a
// carriage return, a tab and a backslash.
class CUiTextTable
{
public:
    // Reads every ".lng" file of a folder; on failure returns false, leaves a description in
    // *error and keeps the table empty.
    bool LoadFolder(const QString& folder, QString* error = nullptr);
    // Adds the texts of one file; false on a malformed line or a number already present.
    bool AddText(const QByteArray& utf8, QString* error = nullptr);

    bool Contains(int id) const { return m_texts.contains(id); }
    QString Text(int id) const { return m_texts.value(id); }
    const QHash<int, QString>& Texts() const { return m_texts; }
    bool IsEmpty() const { return m_texts.isEmpty(); }
    void Clear() { m_texts.clear(); }

private:
    QHash<int, QString> m_texts;
};

// The process-wide text lookup: the loaded language module first, then the German table.
// Modbus workers look texts up on their own threads while the UI thread may switch the
// language, so the module is guarded.
class CUiTexts
{
public:
    static CUiTexts& Instance();

    const CUiTextTable& German() const { return m_german; }
    // A copy: the module may be replaced while the caller looks at it.
    CUiTextTable Module() const;

    // Loads a language module folder; returns false (and keeps no module) when it cannot be read.
    bool LoadModule(const QString& folder);
    void UnloadModule();

    QString Lookup(int id) const;

private:
    CUiTexts();
    CUiTextTable m_german;
    mutable std::shared_mutex m_moduleLock;
    CUiTextTable m_module;
};

// The text with the given number in the current language, with "<DEVICE_NAME>",
// "<DEVICES_NAME>" and "<APP_NAME>" replaced.
QString LoadUiText(int id);

// Unescapes one text of a table file ("\n", "\r", "\t", "\\").
QString UnescapeUiText(const QString& text);
