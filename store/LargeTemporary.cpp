#include "store/LargeTemporary.h"

#include "store/CLargeWriter.h"

#include "platform/core/SafeSave.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/file.h>
#include <filesystem>
#include <unistd.h>

namespace {
constexpr std::string_view PREFIX = ".tessaly-large-";
bool g_bUseUnnamed = true;
} // namespace

void CLargeTemporary::UseUnnamedFiles(bool use)
{
    g_bUseUnnamed = use;
}

/// A temporary file in dir that has no name where the file system allows
/// (O_TMPFILE), else one whose name goes once the database is mapped.
class CLargeTemporary::File {
public:
    explicit File(const std::string& dir)
    {
        m_fd = g_bUseUnnamed ? ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600) : -1;
        if (m_fd < 0) {
            // A named file: locked while it lives, so that the next one made
            // here removes those a killed process left (and no live one's).
            if (int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dirFd >= 0) {
                RemoveStaleTemporaries(dirFd, std::string(PREFIX));
                ::close(dirFd);
            }
            std::string pattern = dir + "/" + std::string(PREFIX) + "XXXXXX";
            m_fd = ::mkostemp(pattern.data(), O_CLOEXEC);
            if (m_fd >= 0) {
                m_name = pattern;
                ::flock(m_fd, LOCK_EX);
            }
        }
    }
    ~File()
    {
        Unname();
        if (m_fd >= 0)
            ::close(m_fd);
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    int Descriptor() const { return m_fd; }
    /// A path that opens the file: its name, or its descriptor's entry in /proc.
    std::string Path() const { return m_name.empty() ? "/proc/self/fd/" + std::to_string(m_fd) : m_name; }
    void Unname()
    {
        if (!m_name.empty())
            ::unlink(m_name.c_str());
        m_name.clear();
    }
    /// Closes the descriptor once the file is mapped and has no name (its
    /// lock is then of no use): the mapping keeps the file, and a bounded
    /// index of many runs holds no descriptor for each.
    void Close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd = -1;
    std::string m_name;
};

namespace {

std::string TemporaryDir(const std::string& asked)
{
    if (!asked.empty())
        return asked;
    std::error_code ec;
    const std::filesystem::path dir = std::filesystem::temp_directory_path(ec);
    return ec ? "/tmp" : dir.string();
}

/// Writes the database into file; false with error set.
bool WriteDatabase(const CLargeFileWrite& write, const CLargeTemporary::File& file, const std::string& dir, std::string& error)
{
    const int fd = ::dup(file.Descriptor());
    std::FILE* stream = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
    if (!stream) {
        if (fd >= 0)
            ::close(fd);
        error = "Cannot write the new database into " + dir + ": " + std::strerror(errno);
        return false;
    }
    std::string why;
    errno = 0;
    bool written = write(stream, why) && std::fflush(stream) == 0 && !std::ferror(stream);
    const int writeErrno = errno;
    written = std::fclose(stream) == 0 && written;
    if (!written) {
        const int reason = writeErrno ? writeErrno : errno;
        error = "Cannot write the new database into " + dir + ": " +
                (!why.empty() ? why : reason ? std::strerror(reason) : "the file could not be written");
    }
    return written;
}

} // namespace

// m_dir must stay declared before m_pFile: members are initialised in declaration order, and File
// is made from m_dir.
CLargeTemporary::CLargeTemporary(const std::string& dir) : m_dir(TemporaryDir(dir)), m_pFile(new File(m_dir))
{
    if (m_pFile->Descriptor() < 0)
        m_error = "Cannot make a temporary file in " + m_dir + ": " + std::strerror(errno);
}

// Defined here because unique_ptr needs the complete File to delete it.
CLargeTemporary::~CLargeTemporary() = default;

std::unique_ptr<CLargeDatabase> CLargeTemporary::Map(const CLargeWriter& writer)
{
    return Map([&writer](std::FILE* stream, std::string& why) { return writer.Write(stream, &why); });
}

std::unique_ptr<CLargeDatabase> CLargeTemporary::Map(const CLargeFileWrite& write)
{
    if (!m_error.empty())
        return nullptr;
    if (!WriteDatabase(write, *m_pFile, m_dir, m_error))
        return nullptr;
    std::string error;
    std::unique_ptr<CLargeDatabase> db = CLargeDatabase::Open(m_pFile->Path().c_str(), error);
    m_pFile->Unname(); // the mapping keeps the file while the database lives
    m_pFile->Close();
    if (db)
        db->ForgetFile();
    if (!db)
        m_error = "The new database cannot be read back: " + error;
    return db;
}
