#include "base/InstanceLock.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QUrl>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

CInstanceLock::~CInstanceLock()
{
    Release();
}

QString CInstanceLock::MutexName(const QString& name)
{
    return QStringLiteral("Kalmeda-{8836a6f6-7665-4f2e-807a-e48394d500b3}_") + name;
}

QString CInstanceLock::LockFilePath(const QString& name, const QString& folder)
{
    // Site names are the user's text: a "/" or ".." must not reach outside the folder.
    QByteArray encoded = QUrl::toPercentEncoding(MutexName(name), "{}-_");
    // File names are limited to 255 bytes: a long name keeps its start and gets a digest.
    if (encoded.size() > 200)
        encoded = encoded.left(160) + '_' + QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha1).toHex();
    return folder + u'/' + QString::fromLatin1(encoded) + QStringLiteral(".lock");
}

QString CInstanceLock::DefaultFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return folder;
}

bool CInstanceLock::Acquire(const QString& name, const QString& folder)
{
    Release();
    QDir().mkpath(folder);
    const QByteArray path = QFile::encodeName(LockFilePath(name, folder));
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}

bool CInstanceLock::IsTaken(const QString& name, const QString& folder)
{
    const QByteArray path = QFile::encodeName(LockFilePath(name, folder));
    const int fd = ::open(path.constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return errno != ENOENT;
    const bool taken = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    // Closing drops the lock if this call took it.
    ::close(fd);
    return taken;
}

void CInstanceLock::Release()
{
    if (m_fd < 0)
        return;
    ::flock(m_fd, LOCK_UN);
    ::close(m_fd);
    m_fd = -1;
}
