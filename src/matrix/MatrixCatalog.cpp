/*
 * Builds the register catalogue from the files of a matrix folder. LoadAll lists the matrix files,
 * orders them by descending number, and folds their numbers into a CRC and their times into a
 * newest modification time. It loads the text catalogue and the visibility table before the first
 * version, and the error, status and archive tables right after the newest. It then loads every
 * version and writes the cache. Each parsed row goes through Insert, which links the definitions
 * of one macro into a circular ring headed by the first one seen. Insert reuses an equal ring
 * member, setting its version bit, instead of storing a copy.
 */
#include "matrix/MatrixCatalog.h"

#include "base/Folders.h"
#include "base/UiText.h"
#include "base/UiTextIds.h"
#include "base/UserPrompt.h"
#include "matrix/ArchiveCfg.h"
#include "matrix/BitTables.h"
#include "matrix/DeviceValue.h"
#include "matrix/DeviceWerte.h"
#include "matrix/LanguageTable.h"
#include "matrix/MatrixCache.h"
#include "matrix/MatrixFileText.h"
#include "matrix/MatrixInstall.h"
#include "matrix/MatrixTexts.h"
#include "matrix/MatrixVersionLoader.h"
#include "matrix/RussianSupplement.h"
#include "matrix/Scrambler.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <zlib.h>

namespace {
// Number of lines MissingMacroReport writes before it ends with the "more" text.
constexpr int kMissingReportLines = 31;

// A version found in the matrix folder.
struct sFoundVersion
{
    int number;
    qint64 modified;
};

// Seconds since the epoch, so times of matrix files, supplements and the folder compare directly.
qint64 ModificationSeconds(const QFileInfo& info)
{
    return info.lastModified().toSecsSinceEpoch();
}

// Lists the matrix files of a folder ("Varlix_<number>_Matrix.dmx", the extension exactly
// ".dmx"); supplements and other files do not count.
QList<sFoundVersion> FindVersions(const QString& folder)
{
    // The pattern is anchored, so the capture is all digits and the extension is exactly ".dmx". A
    // supplement such as "..._Matrix_ru.dmx" does not match.
    static const QRegularExpression pattern(QStringLiteral("^Varlix_([0-9]+)_Matrix\\.dmx$"));
    QList<sFoundVersion> found;
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QFileInfo& file : files) {
        const QRegularExpressionMatch match = pattern.match(file.fileName());
        bool ok = false;
        // A number too large for int fails toInt, and the file is skipped just like a name that
        // does not match.
        const int number = match.hasMatch() ? match.captured(1).toInt(&ok) : 0;
        if (!ok)
            continue;
        qint64 modified = ModificationSeconds(file);
        const QFileInfo supplement(CMatrixCatalog::SupplementPath(file.filePath()));
        // A version counts as changed when either its matrix file or its supplement changed.
        if (supplement.exists())
            modified = std::max(modified, ModificationSeconds(supplement));
        found.append({number, modified});
    }
    return found;
}
// Strings of a definition that joins a ring are shared with the ring's head where equal, so that
// versions that differ in a few fields cost little memory.
void ShareStrings(CDeviceValue& value, const CDeviceValue& head)
{
    // Assigning an equal string makes both share one buffer through Qt's implicit sharing; unequal
    // strings keep their own.
    const auto share = [](QString& mine, const QString& theirs) {
        if (mine == theirs)
            mine = theirs;
    };
    // Every member of a ring has the same macro, because the ring is found by exact macro, so the
    // macro is shared unconditionally.
    value.macro = head.macro;
    share(value.minimum, head.minimum);
    share(value.maximum, head.maximum);
    share(value.defaultValue, head.defaultValue);
    share(value.coordLetters, head.coordLetters);
    share(value.unit[0], head.unit[0]);
    share(value.unit[1], head.unit[1]);
    share(value.format, head.format);
}
} // namespace

// The error and status tables take a reference to the visibility table, so it must be created
// before them; members are initialized in declaration order, which is this order.
CMatrixCatalog::CMatrixCatalog()
    : m_languages(std::make_unique<CLanguageTable>())
    , m_visibilityBits(std::make_unique<CVisibilityBitsCfg>())
    , m_errorBits(std::make_unique<CErrorBitsCfg>(*m_visibilityBits))
    , m_statusBits(std::make_unique<CStatusBitsCfg>(*m_visibilityBits))
    , m_archives(std::make_unique<CArchivesCfg>())
{
}

CMatrixCatalog::~CMatrixCatalog()
{
    // Versions only point into m_definitionList, which holds each distinct definition once, heads
    // included; duplicates were already deleted in Insert.
    qDeleteAll(m_versionList);
    qDeleteAll(m_definitionList);
}

QString CMatrixCatalog::MatrixFileName(int version)
{
    return ProgramFiles::VersionFileName(version, ProgramFiles::kMatrixKind);
}

QString CMatrixCatalog::SupplementPath(const QString& matrixFilePath)
{
    const QFileInfo info(matrixFilePath);
    // Example: "/m/Varlix_7_Matrix.dmx" gives "/m/Varlix_7_Matrix_ru.dmx".
    const QString base = info.path() + u'/' + info.completeBaseName();
    return base + QStringLiteral("_ru.dmx");
}

QString CMatrixCatalog::VersionFileName(int version, const char* kind)
{
    return ProgramFiles::VersionFileName(version, kind);
}

void CMatrixCatalog::Fail(const sMatrixLoadError& error)
{
    m_lastError = error;
    ShowMessage(error.message);
}

bool CMatrixCatalog::LoadAll()
{
    const CFolders& folders = CFolders::Instance();
    // A file that cannot be copied shows up as a load problem.
    InstallMatrixData(folders.ProgramFolder() + QStringLiteral("/dmx"), folders.MatrixFolder());
    return LoadAll(folders.MatrixFolder(), folders.AppDataFolder());
}

bool CMatrixCatalog::LoadAll(const QString& matrixFolder, const QString& appDataFolder)
{
    // Clears any earlier problem, so LastError is empty after a successful load.
    m_lastError = {};
    QDir().mkpath(appDataFolder);
    QDir().mkpath(matrixFolder);

    QList<sFoundVersion> found = FindVersions(matrixFolder);
    if (found.isEmpty()) {
        Fail({FormatText(LoadUiText(TXT_MX_NO_DMX_FILE), matrixFolder, LoadUiText(TXT_APP_NAME)), matrixFolder, 0, {}});
        return false;
    }
    // Descending number, so the newest version is loaded first, gets version bit 1 and becomes
    // NewestVersion.
    std::sort(found.begin(), found.end(), [](const sFoundVersion& a, const sFoundVersion& b) { return a.number > b.number; });
    // The CRC covers each version number as four little-endian bytes, in descending order, so it
    // changes when a version is added or removed. The newest time starts from the folder's own
    // time.
    quint32 crc = crc32(0L, Z_NULL, 0);
    qint64 newest = ModificationSeconds(QFileInfo(matrixFolder));
    for (const sFoundVersion& version : std::as_const(found)) {
        const quint32 number = quint32(version.number);
        const uchar bytes[4] = {uchar(number), uchar(number >> 8), uchar(number >> 16), uchar(number >> 24)};
        crc = quint32(crc32(crc, bytes, 4));
        newest = std::max(newest, version.modified);
    }

    // The tables come from the newest version only; the error and status tables, which refer to
    // the visibility table, are loaded after it.
    const int newestNumber = found.front().number;
    LoadTablesBeforeFirst(matrixFolder, newestNumber);
    for (const sFoundVersion& version : std::as_const(found)) {
        // The first version that fails ends the load, and the cache is then not written.
        if (!LoadVersion(version.number, matrixFolder + u'/' + MatrixFileName(version.number)))
            return false;
        if (version.number == newestNumber)
            LoadTablesAfterFirst(matrixFolder, newestNumber);
    }
    // The result of the cache write is not checked; the load still succeeds.
    WriteMatrixCache(appDataFolder + u'/' + QLatin1StringView(kMatrixCacheFileName), MatrixCacheBytes(*this, newest, crc));
    return true;
}

bool CMatrixCatalog::LoadSingleFile(const QString& path, int versionNumber)
{
    m_lastError = {};
    const QString folder = QFileInfo(path).path();
    LoadTablesBeforeFirst(folder, versionNumber);
    if (!LoadVersion(versionNumber, path))
        return false;
    LoadTablesAfterFirst(folder, versionNumber);
    return true;
}

void CMatrixCatalog::LoadTablesBeforeFirst(const QString& folder, int versionNumber)
{
    // A missing or broken text catalogue leaves the macros as texts; the load goes on.
    m_languages->Load(folder + u'/' + VersionFileName(versionNumber, ProgramFiles::kLanguagesKind));
    m_visibilityBits->Load(folder + u'/' + VersionFileName(versionNumber, ProgramFiles::kVisibilityBitsKind));
}

void CMatrixCatalog::LoadTablesAfterFirst(const QString& folder, int versionNumber)
{
    m_errorBits->Load(folder + u'/' + VersionFileName(versionNumber, ProgramFiles::kErrorBitsKind));
    m_statusBits->Load(folder + u'/' + VersionFileName(versionNumber, ProgramFiles::kStatusBitsKind));
    // Without a description the device simply has no archives to read.
    m_archives->Load(folder + u'/' + VersionFileName(versionNumber, ProgramFiles::kArchKind));
}

CDeviceWerte* CMatrixCatalog::CreateVersion(int versionNumber, const QString& path)
{
    // Each version takes one bit of a 32-bit version mask, so a 33rd version would have no bit.
    if (m_versionList.size() >= kMaxVersions) {
        Fail({QStringLiteral("Fatal: Too many DEVICE versions installed"), path, 0, {}});
        return nullptr;
    }
    // The n-th created version gets bit 1 << n: the first gets 1, the second 2 and the third 4.
    auto* version = new CDeviceWerte(versionNumber, 1u << m_versionList.size(), path);
    m_versionList.append(version);
    m_highestVersion = std::max(m_highestVersion, versionNumber);
    return version;
}

CDeviceWerte* CMatrixCatalog::LoadVersion(int versionNumber, const QString& path)
{
    // A version number that is already loaded is returned as it is, without reading the file
    // again.
    if (CDeviceWerte* loaded = FindVersion(versionNumber))
        return loaded;
    CDeviceWerte* version = CreateVersion(versionNumber, path);
    if (!version)
        return nullptr;
    QByteArray bytes;
    QString message;
    if (!ReadMatrixFolderFile(path, bytes, message)) {
        Fail({message, path, 0, {}});
        return nullptr;
    }
    // ScrambleDmx turns the file bytes into the unscrambled content that LoadVersionData takes
    // directly.
    ScrambleDmx(bytes);
    return ReadVersion(*version, bytes) ? version : nullptr;
}

CDeviceWerte* CMatrixCatalog::LoadVersionData(int versionNumber, const QString& path, const QByteArray& unscrambled)
{
    if (CDeviceWerte* loaded = FindVersion(versionNumber))
        return loaded;
    CDeviceWerte* version = CreateVersion(versionNumber, path);
    return version && ReadVersion(*version, unscrambled) ? version : nullptr;
}

bool CMatrixCatalog::ReadVersion(CDeviceWerte& version, const QByteArray& unscrambled)
{
    sMatrixLoadError error;
    // The supplement is applied only after the rows have loaded; either failure is shown with its
    // own error.
    if (!CMatrixVersionLoader(*this, version).Load(unscrambled, error)
        || !ApplyRussianSupplement(version, SupplementPath(version.FilePath()), error)) {
        Fail(error);
        return false;
    }
    // Once the supplement has had its say, the version's definitions share their texts with an
    // equal member of their macro's ring.
    for (CDeviceValue* value : version.Values())
        for (const CDeviceValue* member = value->next; member != value; member = member->next)
            if (value->ShareTexts(*member))
                break;
    return true;
}

void CMatrixCatalog::Insert(CDeviceValue* value, CDeviceWerte& version)
{
    // The mask is set first, so a new head or ring member starts with just this version's bit.
    value->versionMask = version.VersionBit();
    // operator[] inserts a null entry for an unknown macro, and the reference is then filled with
    // the new head.
    CDeviceValue*& head = m_heads[value->macro];
    if (!head) {
        head = value;
        // A single definition forms a ring by pointing to itself.
        value->next = value;
        value->position = qint32(m_definitionList.size());
        m_definitionList.append(value);
        m_headList.append(value);
        version.AddValue(value);
        return;
    }
    // Two definitions count as equal when all of these fields match; only then is the earlier one
    // reused for this version.
    const auto equal = [](const CDeviceValue& a, const CDeviceValue& b) {
        return a.registerNumber == b.registerNumber && a.coordNumber == b.coordNumber && a.access == b.access
            && a.type == b.type && a.registerCount == b.registerCount && a.coordLetters == b.coordLetters
            && a.unit[0] == b.unit[0] && a.format == b.format && a.Text(0) == b.Text(0) && a.Text(1) == b.Text(1)
            && a.MenuTexts(0) == b.MenuTexts(0) && a.MenuTexts(1) == b.MenuTexts(1) && a.macro == b.macro;
    };
    CDeviceValue* last = head;
    for (CDeviceValue* member = head;;) {
        // The first equal member gets this version's bit and is added to the version in place of
        // the parsed one. The parsed copy is deleted, so the caller must not use value after
        // Insert.
        if (equal(*member, *value)) {
            member->versionMask |= version.VersionBit();
            version.AddValue(member);
            delete value;
            return;
        }
        // After the loop, last is the member whose next is the head, so the new definition is
        // linked in just before the head, at the end of the ring.
        last = member;
        member = member->next;
        if (member == head)
            break;
    }
    ShareStrings(*value, *head);
    value->next = head;
    last->next = value;
    // Position is the index in m_definitionList; the cache file uses it to refer to definitions.
    value->position = qint32(m_definitionList.size());
    m_definitionList.append(value);
    version.AddValue(value);
}

CDeviceValue* CMatrixCatalog::FindHead(QStringView macro) const
{
    // QHash::value gives a null pointer for an unknown macro.
    return m_heads.value(macro.toString());
}

CDeviceValue* CMatrixCatalog::FindHeadNoCase(QStringView macro) const
{
    // A linear search over the heads in load order; when macros differ only in case, the first one
    // loaded wins.
    for (CDeviceValue* head : m_headList) {
        if (macro.compare(head->macro, Qt::CaseInsensitive) == 0)
            return head;
    }
    return nullptr;
}

CDeviceValue* CMatrixCatalog::Find(QStringView macro, const CDeviceWerte* version)
{
    // Without a version nothing is found, and the macro is noted as missing.
    CDeviceValue* value = version ? version->Find(macro) : nullptr;
    if (!value)
        NoteMissing(macro);
    return value;
}

CDeviceValue* CMatrixCatalog::FindAny(QStringView macro)
{
    CDeviceValue* head = FindHead(macro);
    if (!head)
        NoteMissing(macro);
    return head;
}

void CMatrixCatalog::NoteMissing(QStringView macro)
{
    if (!m_collectMissing)
        return;
    const QString name = macro.toString();
    // The linear check keeps each macro once, in the order of its first request.
    if (!m_missing.contains(name))
        m_missing.append(name);
}

// Unites the version masks of the whole ring, then takes the smallest version number whose bit is
// set. Example: masks 1 and 4, with versions 12 (bit 1), 11 (bit 2) and 10 (bit 4), give 10.
int CMatrixCatalog::LowestVersionWith(QStringView macro) const
{
    const CDeviceValue* head = FindHead(macro);
    if (!head)
        return -1;
    quint32 mask = 0;
    const CDeviceValue* member = head;
    do {
        mask |= member->versionMask;
        member = member->next;
    } while (member != head);
    int lowest = -1;
    for (const CDeviceWerte* version : m_versionList) {
        if ((mask & version->VersionBit()) && (lowest < 0 || version->VersionNumber() < lowest))
            lowest = version->VersionNumber();
    }
    return lowest;
}

QString CMatrixCatalog::MissingMacroReport()
{
    QString report;
    for (qsizetype i = 0; i < m_missing.size(); ++i) {
        // From the 32nd macro on, the single "more" text replaces all remaining lines.
        if (i == kMissingReportLines) {
            report += LoadUiText(TXT_MX_MORE);
            break;
        }
        const int lowest = LowestVersionWith(m_missing[i]);
        const QString where = lowest >= 0 ? FormatText(LoadUiText(TXT_MX_FROM_VERSION), lowest) : LoadUiText(TXT_MX_IN_NO_VERSION);
        report += FormatText(QStringLiteral("%-15s (%s)\n"), m_missing[i], where);
    }
    // Reporting resets the collection, so a new round must turn it on again with
    // SetCollectMissing.
    m_missing.clear();
    m_collectMissing = false;
    return report;
}

const CDeviceValue* CMatrixCatalog::Resolve(const CDeviceValue* value, const CDeviceWerte* version)
{
    // A null value or version gives nullptr without consulting the ring.
    return value && version ? value->ForVersion(version->VersionBit()) : nullptr;
}

CDeviceValue* CMatrixCatalog::Resolve(CDeviceValue* value, const CDeviceWerte* version)
{
    return value && version ? value->ForVersion(version->VersionBit()) : nullptr;
}

CDeviceWerte* CMatrixCatalog::FindVersion(int number) const
{
    for (CDeviceWerte* version : m_versionList) {
        if (version->VersionNumber() == number)
            return version;
    }
    return nullptr;
}

CDeviceWerte* CMatrixCatalog::Version(int number) const
{
    CDeviceWerte* version = FindVersion(number);
    // Returns nullptr only when no version is loaded at all.
    return version ? version : NewestVersion();
}

CDeviceWerte* CMatrixCatalog::NewestVersion() const
{
    // The first version loaded; LoadAll loads the highest number first.
    return m_versionList.isEmpty() ? nullptr : m_versionList.front();
}
