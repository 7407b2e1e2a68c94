#include "scanner/FileScan.h"

#include "scanner/CScanner.h"
#include "scanner/ScanLoop.h"

#include <cerrno>
#include <sys/stat.h>

namespace {

/// Collects the scan of one file into a CFileScan.
struct FileScanSink {
    CFileScan& scan;

    bool Records() const { return true; }
    void Identifier(const char* text, std::size_t length, std::uint64_t line)
    {
        scan.occurrences.push_back({scan.names.size(), static_cast<std::uint32_t>(length), line});
        scan.names.append(text, length + 1); // with its NUL
    }
    void LineStart(std::uint64_t line, std::uint64_t offset)
    {
        // Every newline is hooked once, in order (scanner/ScanLoop.h).
        if (line == scan.lineStarts.size())
            scan.lineStarts.push_back(offset);
    }
};

std::int64_t Nanoseconds(const struct stat& st)
{
    return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
}

} // namespace

std::int64_t CFileScan::ModifiedSeconds() const
{
    constexpr std::int64_t second = 1'000'000'000;
    return modifiedNs >= 0 ? modifiedNs / second : -((-modifiedNs + second - 1) / second);
}

CFileScan ScanSourceFile(CScanner& scanner, const std::string& path)
{
    CFileScan scan;
    scan.path = path;
    struct stat st;
    if (!scanner.m_input.Open(path.c_str())) {
        scan.openError = errno != 0 ? errno : EIO;
        if (::stat(path.c_str(), &st) == 0)
            scan.modifiedNs = Nanoseconds(st);
        return scan;
    }
    if (scanner.m_input.Examine(&st)) {
        scan.size = static_cast<std::uint64_t>(st.st_size);
        scan.modifiedNs = Nanoseconds(st);
    }
    scanner.BeginFile();
    ScanOpenInput(scanner, scan);
    scanner.m_input.Close();
    return scan;
}

void ScanOpenInput(CScanner& scanner, CFileScan& scan)
{
    FileScanSink sink{scan};
    scanner_detail::ScanTokens(scanner, sink);
    if (scanner.m_input.HasError())
        scan.readError = true;
}
