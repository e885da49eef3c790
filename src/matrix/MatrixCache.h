#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

class CMatrixCatalog;

// The cache file "dmxcache.bin" of the application data folder: a binary image of the loaded
// catalogue for service tools (little-endian; strings as a 16-bit count n and n+1 UTF-16 units
// with the terminating zero). The program writes it, never reads it.
inline constexpr char kMatrixCacheFileName[] = "dmxcache.bin";

// The program's build date and time as "Mmm dd yyyy hh:mm:ss".
QByteArray ProgramBuildStamp();

// The file content for a loaded catalogue.
QByteArray MatrixCacheBytes(const CMatrixCatalog& catalogue, qint64 newestModification, quint32 versionCrc);

// Writes (replaces) the cache file after a load; returns false when nothing was written.
bool WriteMatrixCache(const QString& path, const QByteArray& bytes);
