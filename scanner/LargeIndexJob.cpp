/*
 * Indexes a list of files into a large database kept in a temporary file, and hands it back
 * opened. The steps run in a fixed order: make the file, scan on several threads into a builder,
 * merge into a writer, write, then open the result by path. The monitor is asked along the way and
 * can cancel until writing begins. Any early return leaves the database null, and the temporary
 * file is removed by its destructor.
 */
#include "scanner/LargeIndexJob.h"

#include "platform/core/ParallelFor.h"
#include "scanner/ParallelIndex.h"
#include "store/CLargeBuilder.h"
#include "store/CLargeWriter.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace {

/// A temporary file in dir that has no name where the file system allows
/// (O_TMPFILE), else one whose name goes once the database is mapped.
class CTemporaryFile {
public:
    explicit CTemporaryFile(const std::string& dir)
    {
        m_fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (m_fd < 0) {
            std::string pattern = dir + "/.tessaly-large-XXXXXX";
            // mkostemp puts the real name into pattern, which is why pattern is kept as the name
            // only on success. If this fails too, the descriptor stays negative and errno tells
            // the caller why.
            m_fd = ::mkostemp(pattern.data(), O_CLOEXEC);
            if (m_fd >= 0)
                m_name = pattern;
        }
    }
    ~CTemporaryFile()
    {
        Unname();
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // A copy would close the same descriptor and remove the same name a second time.
    CTemporaryFile(const CTemporaryFile&) = delete;
    CTemporaryFile& operator=(const CTemporaryFile&) = delete;

    int Descriptor() const { return m_fd; }
    /// A path that opens the file: its name, or its descriptor's entry in /proc.
    std::string Path() const { return m_name.empty() ? "/proc/self/fd/" + std::to_string(m_fd) : m_name; }
    void Unname()
    {
        if (!m_name.empty())
            ::unlink(m_name.c_str());
        // An empty name marks a file without one, so a second call, such as the destructor's, does
        // nothing.
        m_name.clear();
    }

private:
    int m_fd = -1;
    std::string m_name;
};

std::string TemporaryDir(const std::string& asked)
{
    if (!asked.empty())
        return asked;
    std::error_code ec;
    const std::filesystem::path dir = std::filesystem::temp_directory_path(ec);
    return ec ? "/tmp" : dir.string();
}

/// Writes writer into file; false with error set.
bool WriteDatabase(const CLargeWriter& writer, const CTemporaryFile& file, const std::string& dir, std::string& error)
{
    // fclose closes the descriptor it was given, so the stream gets a duplicate. The file's own
    // must stay open: without a name, the file is reachable only through that descriptor's entry
    // in /proc.
    const int fd = ::dup(file.Descriptor());
    std::FILE* stream = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
    if (!stream) {
        if (fd >= 0)
            ::close(fd);
        error = "Cannot write the new database into " + dir + ": " + std::strerror(errno);
        return false;
    }
    std::string why;
    // Cleared so that an error left from earlier work is not blamed for a failed write.
    errno = 0;
    bool written = writer.Write(stream, &why) && std::fflush(stream) == 0 && !std::ferror(stream);
    const int writeErrno = errno;
    // fclose stands first so that it runs even after a failed write; the other way round, && would
    // skip it and leak the stream. It can also fail itself, when the last data cannot be stored.
    written = std::fclose(stream) == 0 && written;
    if (!written) {
        // The errno of the write comes first; if that is 0, the failure came from fclose and errno
        // still holds its reason.
        const int reason = writeErrno ? writeErrno : errno;
        error = "Cannot write the new database into " + dir + ": " +
                (!why.empty() ? why : reason ? std::strerror(reason) : "the file could not be written");
    }
    return written;
}

} // namespace

CLargeIndexOutcome IndexIntoLargeDatabase(const CLargeIndexJob& job)
{
    CLargeIndexOutcome outcome;
    const unsigned threads = job.threads ? job.threads : DefaultThreadCount();
    const std::size_t files = job.paths.size();
    auto report = [&](CLargeIndexStatus::Phase phase, std::size_t done) {
        // Once cancelled, the job stays cancelled and the monitor is not asked again. Without a
        // monitor this always says to go on.
        if (!outcome.cancelled && job.monitor && !job.monitor({phase, done, files}))
            outcome.cancelled = true;
        return !outcome.cancelled;
    };

    // The place to write is checked first: a full or missing folder fails
    // before minutes of scanning, not after.
    const std::string dir = TemporaryDir(job.temporaryDir);
    CTemporaryFile file(dir);
    if (file.Descriptor() < 0) {
        outcome.error = "Cannot make a temporary file in " + dir + ": " + std::strerror(errno);
        return outcome;
    }

    CLargeBuilder builder(files);
    // The ticker returns nothing, so a cancel reaches the running scan through this flag.
    std::atomic<bool> stop{false};
    const CIndexTicker ticker = [&](std::size_t done, std::size_t, std::uint64_t) {
        if (!report(CLargeIndexStatus::Scanning, done))
            stop = true;
    };
    CLargeIndexResult scanned = IndexFilesLarge(builder, job.paths, threads, ticker, {}, &stop);
    // Both tests are needed: a cancel at the last file may come too late to stop the scan, but
    // report remembers it and returns false.
    if (scanned.stopped || !report(CLargeIndexStatus::Merging, files)) {
        outcome.cancelled = true;
        return outcome;
    }
    outcome.unopened = std::move(scanned.unopened);

    CLargeWriter writer;
    builder.Finish(writer, threads);
    const CLargeBuildDrops drops = builder.GetDrops();
    outcome.lost = drops.lines + drops.lineStarts + drops.names;
    if (!report(CLargeIndexStatus::Writing, files))
        return outcome;
    if (!WriteDatabase(writer, file, dir, outcome.error))
        return outcome;

    std::string error;
    // Path() of a nameless file names its open descriptor, so file must still be alive here. A
    // named file must be opened before Unname takes its name away.
    outcome.database = CLargeDatabase::Open(file.Path().c_str(), error);
    file.Unname(); // the mapping keeps the file while the database lives
    if (!outcome.database)
        outcome.error = "The new database cannot be read back: " + error;
    return outcome;
}
