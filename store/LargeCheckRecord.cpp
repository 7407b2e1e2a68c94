// The record's layout (104 bytes, integers little-endian):
//
//   OFFSET  SIZE  DESCRIPTION
//   0       16    SIGNATURE "Tessaly checked\n"
//   16      4     version (1)
//   20      4     the parts found sound (CLargeDatabase::Part)
//   24      8     device
//   32      8     inode
//   40      8     size in bytes
//   48      8     modification time, signed nanoseconds since 1970
//   56      8     change time, the same
//   64      8     the database's header checksum
//   72      32    HMAC-SHA-256 of bytes 0 .. 71 under the key
//
// The key is 32 random bytes in the file "key" beside the records, made by
// the first reader that writes a record (mode 0600, like the records): a
// record that another user, another machine or a program without the key
// made, or one edited by hand, does not verify, so it cannot vouch for a
// damaged file. The MAC is libsodium's (crypto_auth_hmacsha256), a library
// kept for exactly this, and quick to start (OpenSSL's providers took a
// millisecond to load, a tenth of a query).
#include "store/LargeCheckRecord.h"

#include "store/LargeFormat.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

#include <sodium.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string_view>
#include <sys/random.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace large_format;

namespace {

constexpr std::string_view RECORD_SIGNATURE = "Tessaly checked\n";
constexpr std::uint32_t RECORD_VERSION = 1;
constexpr std::size_t SIGNED_SIZE = 72; ///< the bytes the MAC covers
constexpr std::size_t MAC_SIZE = 32;
constexpr std::size_t RECORD_SIZE = SIGNED_SIZE + MAC_SIZE;
constexpr std::size_t KEY_SIZE = 32;

std::int64_t Nanoseconds(const struct timespec& t)
{
    return std::int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
}

/// $XDG_CACHE_HOME, or ~/.cache without it; empty without either.
std::string CacheHome()
{
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg == '/')
        return xdg;
    if (const char* home = std::getenv("HOME"); home && *home == '/')
        return std::string(home) + "/.cache";
    return {};
}

/// Reads exactly size bytes of the file at path when it is a regular file of
/// this user that no one else may read or write.
bool ReadPrivateFile(const std::string& path, unsigned char* out, std::size_t size)
{
    // Not following a link, not waiting on a FIFO.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    const bool ours = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()
                      && (st.st_mode & 077) == 0 && st.st_size == static_cast<off_t>(size);
    const bool read = ours && ::read(fd, out, size) == static_cast<ssize_t>(size);
    ::close(fd);
    return read;
}

/// Writes bytes to a new private file beside path, then calls place(its
/// name); the new file is removed unless place succeeds.
template <class Place>
bool WritePrivateFile(const std::string& path, const unsigned char* bytes, std::size_t size, Place place)
{
    std::string temporary = path + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC); // mode 0600
    if (fd < 0)
        return false;
    const bool written = ::write(fd, bytes, size) == static_cast<ssize_t>(size);
    const bool placed = ::close(fd) == 0 && written && place(temporary);
    if (!placed)
        ::unlink(temporary.c_str());
    return placed;
}

/// The records' key in folder; with create, made when there is none yet.
bool ReadKey(const std::string& folder, unsigned char* key, bool create)
{
    const std::string path = folder + "/key";
    if (ReadPrivateFile(path, key, KEY_SIZE))
        return true;
    if (!create)
        return false;
    unsigned char fresh[KEY_SIZE];
    if (::getrandom(fresh, sizeof fresh, 0) != static_cast<ssize_t>(sizeof fresh))
        return false;
    // Linked, never renamed, into place: of two readers making one at once,
    // the second takes the first's key.
    WritePrivateFile(path, fresh, sizeof fresh, [&](const std::string& temporary) {
        const bool linked = ::link(temporary.c_str(), path.c_str()) == 0;
        ::unlink(temporary.c_str());
        return linked;
    });
    return ReadPrivateFile(path, key, KEY_SIZE);
}

bool Mac(const unsigned char* key, const unsigned char* r, unsigned char* mac)
{
    static_assert(KEY_SIZE == crypto_auth_hmacsha256_KEYBYTES && MAC_SIZE == crypto_auth_hmacsha256_BYTES);
    static const bool ready = sodium_init() >= 0;
    return ready && crypto_auth_hmacsha256(mac, r, SIGNED_SIZE, key) == 0;
}

void Encode(const CCheckedFile& file, unsigned parts, unsigned char* r)
{
    std::memcpy(r, RECORD_SIGNATURE.data(), RECORD_SIGNATURE.size());
    PutU32(r + 16, RECORD_VERSION);
    PutU32(r + 20, parts);
    PutU64(r + 24, file.dev);
    PutU64(r + 32, file.ino);
    PutU64(r + 40, file.size);
    PutU64(r + 48, static_cast<std::uint64_t>(file.mtimeNs));
    PutU64(r + 56, static_cast<std::uint64_t>(file.ctimeNs));
    PutU64(r + 64, file.headerHash);
}

} // namespace

CCheckedFile CCheckedFile::Of(const struct stat& st, std::uint64_t headerHash)
{
    CCheckedFile file;
    file.dev = st.st_dev;
    file.ino = st.st_ino;
    file.size = static_cast<std::uint64_t>(st.st_size);
    file.mtimeNs = Nanoseconds(st.st_mtim);
    file.ctimeNs = Nanoseconds(st.st_ctim);
    file.headerHash = headerHash;
    // File times are taken from the coarse clock: a change after this one
    // gets a later change time only once that clock has passed it.
    struct timespec now {};
    file.settled = ::clock_gettime(CLOCK_REALTIME_COARSE, &now) == 0 && Nanoseconds(now) > file.ctimeNs;
    return file;
}

bool CCheckedFile::SameFile(const CCheckedFile& other) const
{
    return dev == other.dev && ino == other.ino && size == other.size && mtimeNs == other.mtimeNs
           && ctimeNs == other.ctimeNs && headerHash == other.headerHash;
}

std::string CheckRecordPath(const std::string& path)
{
    const std::string cache = CacheHome();
    if (cache.empty())
        return {};
    char absolute[PATH_MAX];
    if (!::realpath(path.c_str(), absolute))
        return {};
    char name[17];
    std::snprintf(name, sizeof name, "%016llx",
                  static_cast<unsigned long long>(XXH3_64bits(absolute, std::strlen(absolute))));
    return cache + "/tessaly/checked/" + name;
}

unsigned RecordedSoundParts(const std::string& path, const CCheckedFile& file)
{
    const std::string recordPath = CheckRecordPath(path);
    if (recordPath.empty())
        return 0;
    unsigned char r[RECORD_SIZE];
    unsigned char key[KEY_SIZE];
    unsigned char mac[MAC_SIZE];
    if (!ReadPrivateFile(recordPath, r, sizeof r)
        || std::memcmp(r, RECORD_SIGNATURE.data(), RECORD_SIGNATURE.size()) != 0 || GetU32(r + 16) != RECORD_VERSION
        || !ReadKey(recordPath.substr(0, recordPath.rfind('/')), key, false) || !Mac(key, r, mac)
        || sodium_memcmp(mac, r + SIGNED_SIZE, MAC_SIZE) != 0)
        return 0;
    CCheckedFile recorded;
    recorded.dev = GetU64(r + 24);
    recorded.ino = GetU64(r + 32);
    recorded.size = GetU64(r + 40);
    recorded.mtimeNs = static_cast<std::int64_t>(GetU64(r + 48));
    recorded.ctimeNs = static_cast<std::int64_t>(GetU64(r + 56));
    recorded.headerHash = GetU64(r + 64);
    return recorded.SameFile(file) ? GetU32(r + 20) : 0;
}

void RecordSoundParts(const std::string& path, const CCheckedFile& file, unsigned parts)
{
    if (!file.settled || parts == 0)
        return;
    const std::string recordPath = CheckRecordPath(path);
    if (recordPath.empty())
        return;
    const std::string folder = recordPath.substr(0, recordPath.rfind('/'));
    const std::string tessaly = folder.substr(0, folder.rfind('/'));
    const std::string cache = tessaly.substr(0, tessaly.rfind('/'));
    for (const std::string& dir : {cache, tessaly, folder})
        if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
            return;
    unsigned char r[RECORD_SIZE];
    unsigned char key[KEY_SIZE];
    Encode(file, parts, r);
    if (!ReadKey(folder, key, true) || !Mac(key, r, r + SIGNED_SIZE))
        return;
    WritePrivateFile(recordPath, r, sizeof r, [&](const std::string& temporary) {
        return ::rename(temporary.c_str(), recordPath.c_str()) == 0;
    });
}

void RecordWrittenDatabase(const std::string& path, unsigned parts)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;
    unsigned char head[HEADER_SIZE];
    struct stat before, after;
    bool same = ::fstat(fd, &before) == 0 && S_ISREG(before.st_mode)
                && ::pread(fd, head, sizeof head, 0) == static_cast<ssize_t>(sizeof head)
                && std::memcmp(head, SIGNATURE.data(), SIGNATURE.size()) == 0;
    // A change in the tick of the file's change time would keep its times:
    // the record waits for the next tick.
    const auto ticked = [&] {
        struct timespec now {};
        return ::clock_gettime(CLOCK_REALTIME_COARSE, &now) == 0 && Nanoseconds(now) > Nanoseconds(before.st_ctim);
    };
    for (int wait = 0; same && !ticked() && wait < 100; ++wait)
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    same = same && ::fstat(fd, &after) == 0;
    ::close(fd);
    if (!same)
        return;
    const CCheckedFile seen = CCheckedFile::Of(after, GetU64(head + 32));
    if (seen.SameFile(CCheckedFile::Of(before, seen.headerHash)))
        RecordSoundParts(path, seen, parts);
}
