// The one way the program writes a file it keeps (a database, the profile):
// the new content goes to a temporary file beside the target, every write is
// checked, the file is synced, and only then does it take the target's place.
// Whatever fails, or if the process is killed, the old file stays as it was,
// whole, and nothing is left behind.
//
//  - A target that exists and is not a regular file (a FIFO, a device, a
//    directory) is refused with a clear message.
//  - Through a symbolic link, the file the link points to is written (beside
//    that file) and the link stays.
//  - The temporary file is created exclusively: unnamed (O_TMPFILE) where the
//    file system allows, given a name just before the rename; otherwise named
//    ".NAME.tessaly-XXXXXX" (NAME cut so the whole stays within the name
//    limit) and locked while it lives, so that a later save can remove the
//    ones a killed process left.
//  - A replaced file keeps its permission bits, and its owner and group when
//    the new file can be given them (root, or a group of ours).
//  - A target with other hard links, or whose owner or group the new file
//    cannot take, is written in place, once the new content is complete in
//    the temporary file: its links, owner and group stay. The space is
//    reserved first, so a full disk fails before the old content is touched.
//    A file that readers map (a large database) is never written in place
//    (InPlace::NEVER): other hard links are broken with a warning, and an
//    owner that cannot be kept refuses the save.
//  - The writers' lock (CFileLock) is held from Begin to the end, unless the
//    caller already holds it for a read-modify-write.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <sys/types.h>

class CFileLock;

class CSafeSave {
public:
    /// Whether the target may be written in place when replacing it would
    /// lose its hard links or its owner.
    enum class InPlace { WHEN_NEEDED, NEVER };
    /// newFileMode: the permission bits of a file that does not exist yet
    /// (less the umask).
    explicit CSafeSave(std::string path, mode_t newFileMode = 0644, InPlace inPlace = InPlace::WHEN_NEEDED);
    /// Abandons a save that was not committed: the temporary file goes, the
    /// target is untouched.
    ~CSafeSave();
    CSafeSave(const CSafeSave&) = delete;
    CSafeSave& operator=(const CSafeSave&) = delete;

    /// Checks the target, takes the writers' lock (unless held is this
    /// process's lock of path) and creates the temporary file. False with
    /// Error() set when the save cannot begin.
    bool Begin(const CFileLock* held = nullptr);
    /// The temporary file, open for reading and writing at offset 0.
    int Descriptor() const { return m_fd; }
    /// Syncs the new content and puts it in the target's place. False with
    /// Error() set; the old file is then as it was.
    bool Commit();
    /// Records a failure of the caller's own writing (errno value, 0 for
    /// "the file could not be written"); Commit then refuses.
    void Fail(int error);
    const std::string& Error() const { return m_error; }
    /// What the save did that the user should know of (hard links broken);
    /// empty otherwise. Known after Begin.
    const std::string& Warning() const { return m_warning; }
    /// True when the target is written in place (other hard links, or an owner
    /// the new file cannot take); known after Begin.
    bool WritesInPlace() const { return m_bInPlace; }

    /// For tests: whether unnamed temporary files are tried (default true).
    static void UseUnnamedTemporaries(bool use);

private:
    bool Refuse(int error);
    bool Refuse(const std::string& reason);
    bool CreateTemporary();
    bool CreateNamedTemporary();
    bool GiveName();
    bool Replace();
    bool CopyInPlace();
    void RemoveStaleTemporaries() const;
    std::string TemporaryPrefix() const;
    void Discard();

    std::string m_path;      ///< as the caller gave it, for messages
    mode_t m_newFileMode;
    InPlace m_inPlace;
    std::string m_warning;
    std::string m_dir;       ///< the directory of the file written
    std::string m_name;      ///< its name there
    int m_dirFd = -1;
    int m_fd = -1;           ///< the temporary file
    std::string m_tempName;  ///< its name in m_dir; empty while unnamed
    bool m_bInPlace = false;
    bool m_bFailed = false;
    bool m_bCommitted = false;
    dev_t m_targetDev = 0;   ///< the file replaced or written in place (when it existed)
    ino_t m_targetIno = 0;
    std::unique_ptr<CFileLock> m_pOwnLock; ///< taken by Begin when the caller held none
    std::string m_error;
};

/// Saves path through a CSafeSave, writing with write on a binary stream
/// (which may seek); write returns false on failure, with errno telling why.
/// False with error (if given) saying why; the old file is then as it was.
bool SaveFileSafely(const std::string& path, const std::function<bool(std::FILE*)>& write,
                    std::string* error = nullptr, const CFileLock* held = nullptr, mode_t newFileMode = 0644);
/// The same through a save the caller made (to choose how it saves, or to
/// read its Warning afterwards).
bool SaveFileSafely(CSafeSave& save, const std::function<bool(std::FILE*)>& write, std::string* error = nullptr,
                    const CFileLock* held = nullptr);

/// Removes the temporary files in the directory dirFd named prefix and six
/// random letters (as mkostemp makes them) that no live process holds
/// locked (flock): those a killed process left. Nothing else is touched.
void RemoveStaleTemporaries(int dirFd, const std::string& prefix);
