#pragma once

#include <utility>

#include <QString>

// One running instance per site: a lock file named after the mutex name
// "Kalmeda-{8836a6f6-7665-4f2e-807a-e48394d500b3}_<site>" in the runtime folder, locked with
// flock() for the life of the process. The kernel drops the lock when the process ends, also
// after a crash, so a lock file whose owner is gone never blocks.
class CInstanceLock
{
public:
    CInstanceLock() = default;
    ~CInstanceLock();
    CInstanceLock(const CInstanceLock&) = delete;
    CInstanceLock& operator=(const CInstanceLock&) = delete;

    // Takes the lock for a site (or, in device mode, a device) name; false when another
    // process holds it or the lock file cannot be opened.
    bool Acquire(const QString& name, const QString& folder = DefaultFolder());
    void Release();
    bool IsHeld() const { return m_fd >= 0; }
    // True when a running instance holds the lock of that name (or its lock file cannot be
    // opened): the lock is tried and not kept. A missing lock file is not created.
    static bool IsTaken(const QString& name, const QString& folder = DefaultFolder());
    // Exchanges the locks held, so that a lock taken for a new name can replace the old one
    // without a moment in between where neither is held.
    void Swap(CInstanceLock& other) noexcept { std::swap(m_fd, other.m_fd); }

    static QString MutexName(const QString& name);
    // The lock file of a name: the mutex name with every character that could leave the folder
    // or is not portable percent-encoded.
    static QString LockFilePath(const QString& name, const QString& folder);
    static QString DefaultFolder();

private:
    int m_fd = -1;
};
