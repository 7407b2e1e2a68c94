/*
 * Replaces a file's content by way of a temporary file in the target's own directory. Begin
 * resolves the target, takes the lock unless the caller holds it, and creates the temporary file;
 * the caller writes through Descriptor; Commit syncs and then either renames the temporary file
 * over the target or copies it into the existing inode. The first failure is kept as the error
 * text and makes Commit refuse. Discard drops the temporary file, from Commit as well as from the
 * destructor. SaveFileSafely runs this sequence around a stdio stream.
 */
#include "platform/core/SafeSave.h"

#include "platform/core/FileLock.h"
#include "platform/core/SaveTarget.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::atomic<bool> g_bUseUnnamed{true};

/// Our temporary files end in this tag and RANDOM_LENGTH letters or digits.
constexpr std::string_view TEMP_TAG = ".tessaly-";
constexpr std::size_t RANDOM_LENGTH = 6;

/// The random letters that end a temporary file's name (mkostemp's too).
bool IsRandomTail(std::string_view tail)
{
    if (tail.size() != RANDOM_LENGTH)
        return false;
    for (char c : tail)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
            return false;
    return true;
}

std::string RandomLetters()
{
    static const char ALPHABET[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    unsigned char bytes[RANDOM_LENGTH];
    if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        // Uniqueness, not secrecy, is what matters: O_EXCL refuses a clash.
        static std::atomic<unsigned> counter{0};
        // The process id separates processes and the counter separates calls within one process;
        // unsigned arithmetic may wrap here without harm.
        unsigned seed = static_cast<unsigned>(::getpid()) * 2654435761u + counter++;
        for (unsigned char& b : bytes)
            b = static_cast<unsigned char>(seed = seed * 1103515245u + 12345u);
    }
    std::string letters;
    for (unsigned char b : bytes)
        letters += ALPHABET[b % (sizeof ALPHABET - 1)];
    return letters;
}

// Writes at explicit offsets and goes on after a short write: if 300 of 1000 bytes are taken, the
// next call writes 700 at offset + 300. The descriptor's own position is not used.
bool WriteAll(int fd, const char* data, std::size_t size, off_t offset)
{
    while (size > 0) {
        ssize_t n = ::pwrite(fd, data, size, offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A zero return sets no errno, so one is supplied; otherwise the caller would report a
            // stale error.
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
        offset += n;
    }
    return true;
}

bool SyncRetrying(int fd)
{
    int result;
    while ((result = ::fsync(fd)) != 0 && errno == EINTR) {
    }
    return result == 0;
}

} // namespace

void CSafeSave::UseUnnamedTemporaries(bool use)
{
    g_bUseUnnamed = use;
}

CSafeSave::CSafeSave(std::string path, mode_t newFileMode, InPlace inPlace)
    : m_path(std::move(path)), m_newFileMode(newFileMode), m_inPlace(inPlace)
{
}

CSafeSave::~CSafeSave()
{
    // Must come before m_dirFd is closed, since Discard unlinks relative to it. m_pOwnLock is
    // destroyed after this body, so the cleanup still runs under the lock.
    Discard();
    if (m_dirFd >= 0)
        ::close(m_dirFd);
}

bool CSafeSave::Refuse(int error)
{
    return Refuse(std::string(error ? std::strerror(error) : "the file could not be written"));
}

bool CSafeSave::Refuse(const std::string& reason)
{
    // Only the first reason is kept. When Commit refuses with 0 after a Fail, the message still
    // names the original cause.
    if (!m_bFailed)
        m_error = SaveErrorText(m_path, reason);
    m_bFailed = true;
    return false;
}

void CSafeSave::Fail(int error)
{
    Refuse(error);
}

bool CSafeSave::Begin(const CFileLock* held)
{
    SaveTarget target;
    if (!ResolveSaveTarget(m_path, target))
        return Refuse(errno);
    // The temporary file is made in the resolved target's directory, because a rename cannot cross
    // file systems.
    m_dir = target.dir;
    m_name = target.name;

    struct stat old;
    bool exists = ::lstat(target.path.c_str(), &old) == 0;
    if (!exists && errno != ENOENT)
        return Refuse(errno);
    // Checked before the lock, so an unsuitable target is refused without waiting, and again after
    // it.
    if (exists && !S_ISREG(old.st_mode))
        return Refuse("it is " + NonRegularKind(old.st_mode) + ", not a regular file");

    if (!held || !held->IsHeld()) {
        m_pOwnLock = std::make_unique<CFileLock>();
        std::string error;
        if (!m_pOwnLock->Acquire(m_path, &error)) {
            // Set directly, not through Refuse, which would wrap the lock's own message in
            // SaveErrorText.
            m_error = error;
            m_bFailed = true;
            return false;
        }
        // The file may have been replaced while we waited for the lock.
        exists = ::lstat(target.path.c_str(), &old) == 0;
        if (exists && !S_ISREG(old.st_mode))
            return Refuse("it is " + NonRegularKind(old.st_mode) + ", not a regular file");
    }

    m_dirFd = ::open(m_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_dirFd < 0)
        return Refuse(errno);

    mode_t mode;
    if (exists) {
        mode = old.st_mode & 07777;
        m_targetDev = old.st_dev;
        m_targetIno = old.st_ino;
        // A rename moves only this one name to the new inode; with a link count above 1 the other
        // names would keep the old content.
        m_bInPlace = old.st_nlink > 1;
        if (m_bInPlace && m_inPlace == InPlace::NEVER) {
            // A file others may have mapped is never rewritten under them:
            // the other names keep the old content.
            m_bInPlace = false;
            m_warning = "\"" + m_path + "\" had " + std::to_string(old.st_nlink - 1)
                        + " other hard link(s): it was replaced, and they keep the old content";
        }
    } else {
        // The mask can only be read by setting it, so it is put back at once. It is applied by
        // hand because fchmod below ignores it: 0644 under a mask of 027 becomes 0640.
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode = m_newFileMode & ~mask;
    }
    // The writers' lock is held by now, and our own temporary file does not exist yet.
    RemoveStaleTemporaries();
    if (!CreateTemporary())
        return false;
    struct stat fresh;
    if (::fstat(m_fd, &fresh) != 0)
        return Refuse(errno);
    // Skipped when writing in place, as the target's inode, and with it the owner and group,
    // stays.
    if (exists && !m_bInPlace && (fresh.st_uid != old.st_uid || fresh.st_gid != old.st_gid)) {
        // The new file must not change who may read it: it takes the old
        // owner and group, or the old file is written in place.
        if (::fchown(m_fd, old.st_uid, old.st_gid) != 0) {
            if (m_inPlace == InPlace::NEVER)
                return Refuse("its owner and group cannot be kept, and it is never written in place");
            m_bInPlace = true;
        }
    }
    // After fchown, which may clear the set-id bits.
    if (::fchmod(m_fd, mode) != 0)
        return Refuse(errno);
    return true;
}

bool CSafeSave::CreateTemporary()
{
    if (g_bUseUnnamed) {
        // Without O_EXCL, which would forbid giving the file a name later with linkat. The flock
        // below is taken while the file is still unnamed, so a cleaner finds it locked from the
        // moment GiveName links it.
        m_fd = ::openat(m_dirFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (m_fd >= 0) {
            ::flock(m_fd, LOCK_EX); // a fresh inode: nobody else can hold it
            return true;
        }
        // These three mean that the kernel or file system has no O_TMPFILE, and a named file is
        // tried instead. Anything else, such as a full disk, ends the save.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return Refuse(errno);
    }
    return CreateNamedTemporary();
}

std::string CSafeSave::TemporaryPrefix() const
{
    long limit = ::fpathconf(m_dirFd, _PC_NAME_MAX);
    std::size_t maxName = limit > 0 ? static_cast<std::size_t>(limit) : NAME_MAX;
    // Room is left for the leading dot, the tag and the random letters: with a limit of 255 this
    // is 255 - 1 - 9 - 6 = 239, so a name of 250 bytes is cut to at most 239.
    std::size_t room = maxName - 1 - TEMP_TAG.size() - RANDOM_LENGTH;
    std::size_t keep = std::min(m_name.size(), room);
    // Cut between characters, not inside a UTF-8 sequence.
    while (keep > 0 && keep < m_name.size() && (static_cast<unsigned char>(m_name[keep]) & 0xC0) == 0x80)
        --keep;
    return "." + m_name.substr(0, keep);
}

bool CSafeSave::CreateNamedTemporary()
{
    const std::string prefix = TemporaryPrefix();
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = prefix + std::string(TEMP_TAG) + RandomLetters();
        int fd = ::openat(m_dirFd, name.c_str(), O_CREAT | O_EXCL | O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return Refuse(errno);
        }
        // Locked while it lives. A cleaner that took it between the create and
        // the lock has unlinked it: then the name names another file or none.
        struct stat mine, named;
        // The lock belongs to the open file and lasts as long as m_fd or a duplicate of it stays
        // open.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &mine) == 0
            && ::fstatat(m_dirFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && mine.st_ino == named.st_ino
            && mine.st_dev == named.st_dev) {
            m_fd = fd;
            m_tempName = name;
            return true;
        }
        ::close(fd);
    }
    return Refuse(EEXIST);
}

void CSafeSave::RemoveStaleTemporaries() const
{
    ::RemoveStaleTemporaries(m_dirFd, TemporaryPrefix() + std::string(TEMP_TAG));
}

void RemoveStaleTemporaries(int dirFd, const std::string& prefix)
{
    // A separate open of the same directory, because closedir closes the descriptor it was given
    // and dirFd must stay usable by the caller.
    int fd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return;
    }
    // Names are collected first and removed afterwards, so the directory does not change under
    // readdir.
    std::vector<std::string> stale;
    while (const dirent* entry = ::readdir(dir)) {
        std::string_view name = entry->d_name;
        if (name.size() > prefix.size() && name.substr(0, prefix.size()) == prefix
            && IsRandomTail(name.substr(prefix.size())))
            stale.emplace_back(name);
    }
    for (const std::string& name : stale) {
        // O_NOFOLLOW refuses a symbolic link and O_NONBLOCK keeps a FIFO of that name from
        // blocking. What cannot be opened is left alone.
        int tfd = ::openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (tfd < 0)
            continue;
        struct stat st, named;
        // Only when no live process holds it, and still the same file.
        if (::fstat(tfd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(tfd, LOCK_EX | LOCK_NB) == 0
            && ::fstatat(dirFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_ino == st.st_ino
            && named.st_dev == st.st_dev)
            ::unlinkat(dirFd, name.c_str(), 0);
        ::close(tfd);
    }
    ::closedir(dir);
}

// Links the unnamed file into the directory, since renameat needs a source name. linkat does not
// replace an existing name, so a clash shows as EEXIST and new letters are tried. The second form
// serves when /proc is absent (ENOENT).
bool CSafeSave::GiveName()
{
    const std::string prefix = TemporaryPrefix();
    const std::string proc = "/proc/self/fd/" + std::to_string(m_fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = prefix + std::string(TEMP_TAG) + RandomLetters();
        // Through /proc no capability is needed; AT_EMPTY_PATH needs one.
        if (::linkat(AT_FDCWD, proc.c_str(), m_dirFd, name.c_str(), AT_SYMLINK_FOLLOW) == 0
            || (errno == ENOENT && ::linkat(m_fd, "", m_dirFd, name.c_str(), AT_EMPTY_PATH) == 0)) {
            // Recorded so that Discard can unlink it if the rename fails.
            m_tempName = name;
            return true;
        }
        if (errno != EEXIST)
            return Refuse(errno);
    }
    return Refuse(EEXIST);
}

bool CSafeSave::Replace()
{
    if (m_tempName.empty() && !GiveName())
        return false;
    if (::renameat(m_dirFd, m_tempName.c_str(), m_dirFd, m_name.c_str()) != 0)
        return Refuse(errno);
    // Emptied so that Discard does not try to unlink a name that is no longer ours.
    m_tempName.clear(); // it is the target now
    // Make the rename itself durable. Some file systems cannot sync a
    // directory (EINVAL): the rename is then as durable as they make it.
    if (!SyncRetrying(m_dirFd) && errno != EINVAL)
        return Refuse(errno);
    return true;
}

bool CSafeSave::CopyInPlace()
{
    struct stat temp;
    if (::fstat(m_fd, &temp) != 0)
        return Refuse(errno);
    // Opened without O_TRUNC: the old content must stay until the checks and the reservation below
    // have passed.
    int target = ::openat(m_dirFd, m_name.c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (target < 0)
        return Refuse(errno);
    struct stat st;
    // Compared with the device and inode Begin recorded, so a file that took the name since then
    // is not overwritten.
    if (::fstat(target, &st) != 0 || !S_ISREG(st.st_mode) || st.st_dev != m_targetDev || st.st_ino != m_targetIno) {
        ::close(target);
        return Refuse("the file was replaced while it was being saved");
    }
    // Reserve the space first: a full disk must fail before the old content
    // is overwritten. File systems without fallocate go on unreserved.
    if (temp.st_size > 0 && ::fallocate(target, 0, 0, temp.st_size) != 0 && errno != EOPNOTSUPP && errno != ENOSYS) {
        int code = errno;
        ::close(target);
        return Refuse(code);
    }
    std::vector<char> buf(1 << 20);
    bool ok = true;
    for (off_t at = 0; ok && at < temp.st_size;) {
        ssize_t n = ::pread(m_fd, buf.data(), buf.size(), at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO; // the temporary file shrank: nobody else writes it
            ok = false;
            break;
        }
        ok = WriteAll(target, buf.data(), static_cast<std::size_t>(n), at);
        at += n;
    }
    // Cuts what the old content had beyond the new end: with 5000 old and 3000 new bytes, the last
    // 2000 go. The sync follows so that it covers the new length too.
    ok = ok && ::ftruncate(target, temp.st_size) == 0 && SyncRetrying(target);
    int code = errno;
    // close may report a late write error; it counts only if nothing failed earlier, so the first
    // code is the one reported.
    if (::close(target) != 0 && ok) {
        ok = false;
        code = errno;
    }
    return ok || Refuse(code);
}

bool CSafeSave::Commit()
{
    // Refuses a save that failed, never began or was already committed. The 0 gives the general
    // message unless a reason is already recorded.
    if (m_bFailed || m_fd < 0 || m_bCommitted)
        return Refuse(0);
    // The content must reach the disk before the rename; otherwise a crash could leave the
    // target's name on an incomplete file.
    if (!SyncRetrying(m_fd))
        return Refuse(errno);
    bool ok = m_bInPlace ? CopyInPlace() : Replace();
    if (ok)
        m_bCommitted = true;
    Discard();
    return ok;
}

void CSafeSave::Discard()
{
    // Unlinked while m_fd is still open and locked. Clearing the name and descriptor afterwards
    // makes a second call do nothing.
    if (!m_tempName.empty() && m_dirFd >= 0)
        ::unlinkat(m_dirFd, m_tempName.c_str(), 0);
    m_tempName.clear();
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

bool SaveFileSafely(const std::string& path, const std::function<bool(std::FILE*)>& write, std::string* error,
                    const CFileLock* held, mode_t newFileMode)
{
    CSafeSave save(path, newFileMode);
    return SaveFileSafely(save, write, error, held);
}

bool SaveFileSafely(CSafeSave& save, const std::function<bool(std::FILE*)>& write, std::string* error,
                    const CFileLock* held)
{
    bool ok = save.Begin(held);
    if (ok) {
        // A duplicate, because fclose closes the stream's descriptor while Commit still needs m_fd
        // to sync and copy. Closing the duplicate does not drop the flock.
        int fd = ::dup(save.Descriptor());
        std::FILE* stream = fd >= 0 ? ::fdopen(fd, "w+b") : nullptr;
        if (!stream) {
            save.Fail(errno);
            if (fd >= 0)
                ::close(fd);
        } else {
            // Cleared so that a write function that returns false without setting errno gives code
            // 0 and the general message, not an older error.
            errno = 0;
            bool written = write(stream) && std::fflush(stream) == 0;
            int code = errno;
            // The stream is closed in either case, but its error is taken only when writing and
            // flushing had succeeded.
            if (std::fclose(stream) != 0 && written) {
                written = false;
                code = errno;
            }
            if (!written)
                save.Fail(code);
        }
        // Called even after Fail: it then refuses, leaves the target alone and returns the false
        // that hands the recorded error to the caller.
        ok = save.Commit();
    }
    if (!ok && error)
        *error = save.Error();
    return ok;
}
