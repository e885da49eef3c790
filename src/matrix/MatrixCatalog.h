#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QtGlobal>

#include <memory>

class CDeviceValue;
class CDeviceWerte;
class CLanguageTable;
class CVisibilityBitsCfg;
class CErrorBitsCfg;
class CStatusBitsCfg;
class CArchivesCfg;

// Where a load stopped: the message shown and, for a problem inside a file, the file and its
// 1-based line number (0 when the problem is not tied to a line).
struct sMatrixLoadError
{
    QString message;
    QString path;
    int line = 0;
    QString detail; // what exactly was wrong, for service tools (not shown by the program)
};

// The register catalogue: every installed matrix version, with definitions that are identical
// in several versions stored once, plus the tables loaded from the newest version (text
// catalogue, bit tables). Filled once at start-up; afterwards only read, and nothing is freed
// while the program runs, so devices and screens keep plain pointers into it.
class CMatrixCatalog
{
public:
    static constexpr int kMaxVersions = 32;

    CMatrixCatalog();
    ~CMatrixCatalog();
    CMatrixCatalog(const CMatrixCatalog&) = delete;
    CMatrixCatalog& operator=(const CMatrixCatalog&) = delete;

    // Loads every version found in the matrix folder (newest first) and writes the cache file
    // "dmxcache.bin" into the application data folder. Shows the message of the first problem
    // and returns false when the catalogue cannot be used. Call once, on an empty catalogue.
    bool LoadAll(const QString& matrixFolder, const QString& appDataFolder);
    // The same with the program's folders (CFolders), after installing the program's matrix data
    // ("dmx" of the program folder) into the user's matrix folder where missing or older.
    bool LoadAll();

    // Loads one matrix file as the given version, with the text catalogue and visibility table
    // of that version from the file's folder, exactly as LoadAll would; the cache file is not
    // written. For checking a single file (dmxtool). Messages are shown as in LoadAll.
    bool LoadSingleFile(const QString& path, int versionNumber);
    // Loads a version from the unscrambled content of its matrix file; path names the file in
    // messages and locates its Russian supplement. Returns the version, or nullptr after showing
    // the message.
    CDeviceWerte* LoadVersionData(int versionNumber, const QString& path, const QByteArray& unscrambled);

    // The head definition of a macro: exact comparison, or without regard to case.
    CDeviceValue* FindHead(QStringView macro) const;
    CDeviceValue* FindHeadNoCase(QStringView macro) const;
    // The definition of a macro in a version (first in display order), or nullptr; while the
    // collection of missing macros is on, a macro not found is noted once.
    CDeviceValue* Find(QStringView macro, const CDeviceWerte* version);
    // The head definition of a macro of any version; noted as Find does when no version has it.
    CDeviceValue* FindAny(QStringView macro);

    // Collection of macros asked for and not found.
    void SetCollectMissing(bool on) { m_collectMissing = on; }
    bool CollectingMissing() const { return m_collectMissing; }
    const QStringList& MissingMacros() const { return m_missing; }
    // One line per collected macro, "%-15s (%s)\n" with "ab Version %d" or "in keiner Version
    // vorhanden", at most 31 lines and then "(mehr..)". Empties the list and turns the
    // collection off.
    QString MissingMacroReport();
    // The lowest version number whose version has the macro, or -1.
    int LowestVersionWith(QStringView macro) const;

    // The definition of value's ring valid for a version, or nullptr when the macro does not
    // exist in that version.
    static const CDeviceValue* Resolve(const CDeviceValue* value, const CDeviceWerte* version);
    static CDeviceValue* Resolve(CDeviceValue* value, const CDeviceWerte* version);

    // The version with this number, or nullptr.
    CDeviceWerte* FindVersion(int number) const;
    // The version with this number, or the newest when it is not installed.
    CDeviceWerte* Version(int number) const;
    CDeviceWerte* NewestVersion() const;
    // Versions in load order, newest first.
    const QList<CDeviceWerte*>& Versions() const { return m_versionList; }
    int VersionCount() const { return int(m_versionList.size()); }
    int HighestVersion() const { return m_highestVersion; }

    // All distinct definitions (the cache file numbers them in this order) and the heads.
    const QList<CDeviceValue*>& Definitions() const { return m_definitionList; }
    const QList<CDeviceValue*>& Heads() const { return m_headList; }

    const CLanguageTable& Languages() const { return *m_languages; }
    const CVisibilityBitsCfg& VisibilityBits() const { return *m_visibilityBits; }
    const CErrorBitsCfg& ErrorBits() const { return *m_errorBits; }
    const CStatusBitsCfg& StatusBits() const { return *m_statusBits; }
    // The archive description of the newest version (empty when its file is missing).
    const CArchivesCfg& Archives() const { return *m_archives; }

    // The problem that ended the last failed load (empty after a successful one).
    const sMatrixLoadError& LastError() const { return m_lastError; }
    // Every format replaced while loading, with file and line (only the first of a program run
    // is shown to the user).
    const QList<sMatrixLoadError>& FormatWarnings() const { return m_warnings; }

    // File names in the matrix folder. "Varlix_%3.3d_Matrix.dmx"; the supplement of a matrix
    // file; "Varlix_%3.3d_<kind>" for "Languages.Csv", "ErrorBits.xml", "StatusBits.xml",
    // "VisibilityBits.xml" and "Arch.xml".
    static QString MatrixFileName(int version);
    static QString SupplementPath(const QString& matrixFilePath);
    static QString VersionFileName(int version, const char* kind);

private:
    friend class CMatrixVersionLoader;

    CDeviceWerte* LoadVersion(int versionNumber, const QString& path);
    // Creates and appends an empty version, or shows the message when 32 are loaded.
    CDeviceWerte* CreateVersion(int versionNumber, const QString& path);
    // Reads the rows and the supplement of a created version; shows the message on failure.
    bool ReadVersion(CDeviceWerte& version, const QByteArray& unscrambled);
    void LoadTablesBeforeFirst(const QString& folder, int versionNumber);
    void LoadTablesAfterFirst(const QString& folder, int versionNumber);
    // Takes a parsed definition of a version: shares an equal definition of the ring, or adds it.
    void Insert(CDeviceValue* value, CDeviceWerte& version);
    // Notes a macro not found, once, while the collection is on.
    void NoteMissing(QStringView macro);
    // Shows the message and remembers it as the last error.
    void Fail(const sMatrixLoadError& error);

    QList<CDeviceValue*> m_definitionList;
    QList<CDeviceValue*> m_headList;
    QHash<QString, CDeviceValue*> m_heads;
    QList<CDeviceWerte*> m_versionList;
    std::unique_ptr<CLanguageTable> m_languages;
    std::unique_ptr<CVisibilityBitsCfg> m_visibilityBits;
    std::unique_ptr<CErrorBitsCfg> m_errorBits;
    std::unique_ptr<CStatusBitsCfg> m_statusBits;
    std::unique_ptr<CArchivesCfg> m_archives;
    int m_highestVersion = 0;
    bool m_collectMissing = false;
    QStringList m_missing;
    sMatrixLoadError m_lastError;
    QList<sMatrixLoadError> m_warnings;
};
