// The writers' lock of one file: an exclusive advisory lock (flock) that every
// writer of the program holds for a read-modify-write (vxr index --append)
// and for a save, so that two writers never interleave and neither loses the
// other's update. Readers take no lock: a save replaces the file in one rename.
//
// The lock is taken on the file itself (the link's target when the path is a
// symbolic link). A save replaces that file by a new one, so a writer that
// waited on the old file finds, once it holds the lock, that the path names
// another file now, and locks that one instead. A file that does not exist
// yet is locked through its directory until it does.
#pragma once

#include <string>

class CFileLock {
public:
    CFileLock() = default;
    ~CFileLock() { Release(); }
    CFileLock(const CFileLock&) = delete;
    CFileLock& operator=(const CFileLock&) = delete;

    /// Blocks until this process holds the lock of path. False with a message
    /// in error ("Cannot save "PATH": ...") when path cannot be locked, or
    /// names something that is not a regular file.
    bool Acquire(const std::string& path, std::string* error = nullptr);
    /// Tries once; false (error empty) when another writer holds the lock.
    bool TryAcquire(const std::string& path, std::string* error = nullptr);
    /// Waits at most milliseconds for the lock (a window must not freeze
    /// behind a long vxr run); then false, error saying that another program
    /// is writing the file.
    bool AcquireWithin(const std::string& path, int milliseconds, std::string* error = nullptr);
    void Release();
    bool IsHeld() const { return m_fd >= 0; }
    /// The file the lock covers (links followed); empty when not held.
    const std::string& Target() const { return m_target; }

private:
    bool Lock(const std::string& path, bool wait, std::string* error);

    int m_fd = -1;
    std::string m_target;
};
