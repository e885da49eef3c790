/*
 * Appends to and reads the shared device history, a CSV file in the application data folder. Each
 * Append and each Read first moves a history file over from the user data folder when needed.
 * Append writes a header on an empty file, then one line with a timestamp, the device, the
 * operator and the message, and forces it to disk. Read skips the first line and keeps only lines
 * that split into exactly four fields. Static helpers build the message texts from UI texts.
 */
#include "devices/DeviceHistory.h"

#include "base/UiText.h"
#include "base/UserPrompt.h"
#include "devices/DevicesTexts.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace {
const QString kFileName = QStringLiteral("halrikhist.csv");
// readLine is passed this value plus one; that limit includes the terminating null, so each read
// returns at most 999 bytes.
constexpr qint64 kMaxLineLength = 999;
} // namespace

CDeviceHistory::CDeviceHistory(QString appDataFolder, QString userDataFolder, std::function<QString()> operatorName)
    : m_appData(std::move(appDataFolder))
    , m_userData(std::move(userDataFolder))
    , m_operatorName(std::move(operatorName))
{
}

QString CDeviceHistory::FilePath() const
{
    return m_appData + u'/' + kFileName;
}

void CDeviceHistory::AdoptFileFromUserDataFolder() const
{
    // The file is moved only when a user data folder is set, no file exists in the new place and
    // an old one does; an existing file is never overwritten. A failed rename is ignored and tried
    // again on the next call.
    const QString old = m_userData + u'/' + kFileName;
    if (!m_userData.isEmpty() && !QFileInfo::exists(FilePath()) && QFileInfo::exists(old))
        QFile::rename(old, FilePath());
}

void CDeviceHistory::Append(const QString& deviceName, const QString& text) const
{
    AdoptFileFromUserDataFolder();
    QFile file(FilePath());
    if (!file.open(QIODevice::ReadWrite | QIODevice::Append))
        return;
    QByteArray bytes;
    // The header is written only into an empty file, so it stays the first line.
    if (file.size() == 0) {
        bytes = "time;device;op;msg\r\n";
    } else if (file.seek(file.size() - 1); file.read(1) != "\n") {
        bytes = "\r\n"; // a line cut short by a crash stays a line of its own
    }
    QString message = text;
    // Semicolons in the message become underscores, so "a;b" is stored as "a_b" and Read still
    // finds four fields.
    message.replace(u';', u'_');
    const QString line = QStringLiteral("%1;%2;%3;%4\r\n")
                             .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), deviceName,
                                  m_operatorName ? m_operatorName() : QString(), message);
    bytes += line.toUtf8();
    // On the disk before the change it records is reported done.
    if (file.write(bytes) == bytes.size() && file.flush())
        ::fsync(file.handle());
}

bool CDeviceHistory::Read(std::vector<sDeviceHistEntry>& entries) const
{
    // Cleared first, so a false return leaves the vector empty.
    entries.clear();
    AdoptFileFromUserDataFolder();
    QFile file(FilePath());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    bool header = true;
    while (!file.atEnd()) {
        QByteArray raw = file.readLine(kMaxLineLength + 1);
        if (header && raw.startsWith("\xEF\xBB\xBF"))
            raw.remove(0, 3);
        // A line longer than the limit is read on as further lines; they are not entries.
        if (header) {
            header = false;
            continue;
        }
        QString line = QString::fromUtf8(raw);
        // Strips the CR LF ending as well as a lone CR or LF.
        while (line.endsWith(u'\n') || line.endsWith(u'\r'))
            line.chop(1);
        const QStringList fields = line.split(u';');
        // An empty line, or the rest of an overlong line, does not split into four fields and is
        // skipped.
        if (fields.size() != 4)
            continue;
        entries.push_back({fields[0].trimmed(), fields[1].trimmed(), fields[2].trimmed(), fields[3].trimmed()});
    }
    return true;
}

bool CDeviceHistory::Delete() const
{
    return QFile::remove(FilePath());
}

QString CDeviceHistory::ValueWrittenText(const QString& valueText, const QString& macro, bool codeValue,
                                         const QString& oldText, const QString& newText)
{
    QString text = FormatText(QStringLiteral("%s (%s): "), valueText, macro);
    // For a code value, the old and new texts are left out and only the changed text follows the
    // value name.
    if (codeValue)
        return text + LoadUiText(TXT_DEV_HISTORY_CHANGED);
    return text + FormatText(QStringLiteral("%s: %s %s: %s"), LoadUiText(TXT_DEV_HISTORY_OLD_VALUE), oldText,
                             LoadUiText(TXT_DEV_HISTORY_NEW_VALUE), newText);
}

QString CDeviceHistory::ParameterWrittenText(const QString& valueText, const QString& macro, const QString& user,
                                             const QString& newText)
{
    return FormatText(QStringLiteral("%s (%s) %s %s: %s"), valueText, macro, user, LoadUiText(TXT_DEV_HISTORY_NEW_VALUE), newText);
}
