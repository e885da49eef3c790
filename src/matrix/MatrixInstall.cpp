/*
 * Brings the user's matrix folder up to date from a source folder. InstallMatrixData decides for
 * each file whether to copy it. CopyFile writes the copy through QSaveFile and then gives it the
 * source's modification time, which later runs compare in order to skip the file.
 */
#include "matrix/MatrixInstall.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {
// Copies through a temporary file so that a failed copy never leaves a broken file behind.
bool CopyFile(const QFileInfo& source, const QString& target)
{
    QFile in(source.filePath());
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = in.readAll();
    if (in.error() != QFileDevice::NoError)
        return false;
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        return false;
    // Failing to set the time counts as a failed copy, even though the content has already been
    // written.
    QFile copied(target);
    return copied.open(QIODevice::ReadWrite)
        && copied.setFileTime(source.lastModified(), QFileDevice::FileModificationTime);
}
} // namespace

bool InstallMatrixData(const QString& sourceFolder, const QString& matrixFolder)
{
    const QFileInfoList files = QDir(sourceFolder).entryInfoList(QDir::Files, QDir::Name);
    // An empty or missing source folder succeeds without creating the matrix folder.
    if (files.isEmpty())
        return true;
    if (!QDir().mkpath(matrixFolder))
        return false;
    bool ok = true;
    for (const QFileInfo& source : files) {
        const QFileInfo target(matrixFolder + u'/' + source.fileName());
        if (target.exists() && target.lastModified() >= source.lastModified())
            continue;
        // A directory with the file's name is left alone and does not count as a failure.
        if (target.exists() && !target.isFile())
            continue;
        // CopyFile is called before the &&, so one failure does not stop the later copies.
        ok = CopyFile(source, target.filePath()) && ok;
    }
    return ok;
}
