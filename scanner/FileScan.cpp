/*
 * Scans one source file into a plain CFileScan by running the shared token loop with one of three
 * sinks: one records only, one also feeds an observer, one also feeds a classifier. The overloads
 * that take a path go through ScanFileWith, which resets the result, opens and examines the file,
 * starts the scanner on it, runs the scan and closes the input. The scan itself is ScanOpenInput,
 * which appends to the result it is given and notes a read error while the input is still open.
 */
#include "scanner/FileScan.h"

#include "scanner/CClassifier.h"
#include "scanner/CScanner.h"
#include "scanner/ScanLoop.h"

#include <algorithm>
#include <cerrno>
#include <string>
#include <sys/stat.h>

namespace {

/// Collects the scan of one file into a CFileScan.
struct FileScanSink {
    CFileScan& scan;

    bool Records() const { return true; }
    void Identifier(CScanner&, const unsigned char* text, std::size_t length, std::uint64_t line)
    {
        // The offset is the size of names before the text is appended, so this line must come
        // first. With "foo" then "ab", the offsets are 0 and 4, and names ends up 7 bytes long
        // with the two NULs.
        scan.occurrences.push_back({scan.names.size(), static_cast<std::uint32_t>(length), line});
        scan.names.append(reinterpret_cast<const char*>(text), length);
        scan.names.push_back('\0');
    }
    // Every newline is hooked once, in order (scanner/ScanLoop.h).
    void LineStart(std::uint64_t, std::uint64_t offset) { scan.lineStarts.push_back(offset); }
};

/// FileScanSink with every lexeme of the program text shown to an observer.
struct ObservedSink : FileScanSink {
    CLexemeObserver& observer;

    void Identifier(CScanner& s, const unsigned char* text, std::size_t length, std::uint64_t line)
    {
        // Recorded before it is reported, so the observer can already find this occurrence in the
        // result. The call is qualified because this method hides the base's, which is not
        // virtual; the token loop must therefore be given the sink by its own type.
        FileScanSink::Identifier(s, text, length, line);
        scanner_detail::KeepLexeme(s, text, length);
        observer.OnLexeme(TK_IDENTIFIER, s.m_text, length, line);
    }
    void Lexeme(int kind, const char* text, std::size_t length, std::uint64_t line)
    {
        // A CR LF newline is two bytes in the input but reaches the observer as "\n" of length 1,
        // like a plain one.
        if (kind == TK_NEWLINE) {
            observer.OnLexeme(kind, "\n", 1, line);
            return;
        }
        // The input's text has no NUL after the lexeme, hence the copy. The length reported is
        // that of the cut copy, not of the whole lexeme.
        std::string copy(text, std::min(length, MAX_LEXEME));
        observer.OnLexeme(kind, copy.c_str(), copy.size(), line);
    }
};

/// FileScanSink with the whole program text handed to a classifier, by the
/// token loop's lexeme hook (scanner/ScanLoop.h).
struct ClassifyingSink : FileScanSink {
    CClassifier& classifier;

    void Identifier(CScanner& s, const unsigned char* text, std::size_t length, std::uint64_t line)
    {
        FileScanSink::Identifier(s, text, length, line);
        // The classifier gets the input's own bytes without a copy, so it must go by length and
        // not look for a NUL.
        classifier.Lexeme(TK_IDENTIFIER, reinterpret_cast<const char*>(text), length, line);
    }
    void Lexeme(int kind, const char* text, std::size_t length, std::uint64_t line)
    {
        classifier.Lexeme(kind, text, length, line);
    }
    void Others(const char* begin, const char* end, std::uint64_t line) { classifier.Others(begin, end, line); }
};

std::int64_t Nanoseconds(const struct stat& st)
{
    // Widened before multiplying. tv_nsec counts forward even before 1970: half a second before it
    // is -1 s and 500,000,000 ns, which gives -500,000,000.
    return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
}

} // namespace

std::int64_t CFileScan::ModifiedSeconds() const
{
    constexpr std::int64_t second = 1'000'000'000;
    // Integer division rounds towards zero, which is up for a negative time. -1,500,000,000 ns
    // must give -2, not -1: (1,500,000,000 + 999,999,999) / 1,000,000,000 is 2, then negated.
    return modifiedNs >= 0 ? modifiedNs / second : -((-modifiedNs + second - 1) / second);
}

CFileScan ScanSourceFile(CScanner& scanner, const std::string& path, CLexemeObserver* observer)
{
    CFileScan scan;
    ScanSourceFile(scanner, path, scan, observer);
    return scan;
}

/// Opens path, fills in what the file says of itself, runs step (which scans
/// the open input into scan) and closes it again.
template <class Step>
void ScanFileWith(CScanner& scanner, const std::string& path, CFileScan& scan, Step step)
{
    scan.path = path;
    scan.openError = 0;
    scan.readError = false;
    scan.size = 0;
    scan.modifiedNs = 0;
    scan.lineStarts.clear();
    scan.occurrences.clear();
    scan.names.clear();
    struct stat st;
    if (!scanner.m_input.Open(path.c_str())) {
        // errno is taken before stat can change it. EIO stands in for an errno of 0, since an
        // openError of 0 would make Opened() true.
        scan.openError = errno != 0 ? errno : EIO;
        if (::stat(path.c_str(), &st) == 0)
            scan.modifiedNs = Nanoseconds(st);
        return;
    }
    if (scanner.m_input.Examine(&st)) {
        scan.size = static_cast<std::uint64_t>(st.st_size);
        scan.modifiedNs = Nanoseconds(st);
    }
    // ScanOpenInput goes on from whatever line and comment state the scanner has, so the scanner
    // must be set to this file before step runs.
    scanner.BeginFile(path);
    step();
    scanner.m_input.Close();
}

void ScanSourceFile(CScanner& scanner, const std::string& path, CFileScan& scan, CLexemeObserver* observer)
{
    ScanFileWith(scanner, path, scan, [&] { ScanOpenInput(scanner, scan, observer); });
}

void ScanSourceFile(CScanner& scanner, const std::string& path, CFileScan& scan, CClassifier& classifier)
{
    // Only this overload calls Begin; a caller of ScanOpenInput with a classifier must do so
    // itself.
    classifier.Begin();
    ScanFileWith(scanner, path, scan, [&] { ScanOpenInput(scanner, scan, classifier); });
}

void ScanOpenInput(CScanner& scanner, CFileScan& scan, CClassifier& classifier)
{
    ClassifyingSink sink{{scan}, classifier};
    scanner_detail::ScanTokens(scanner, sink);
    if (scanner.m_input.HasError())
        scan.readError = true;
}

void ScanOpenInput(CScanner& scanner, CFileScan& scan, CLexemeObserver* observer)
{
    // The sink is chosen once for the whole file, which spares the loop a null test for each
    // lexeme.
    if (observer) {
        ObservedSink sink{{scan}, *observer};
        scanner_detail::ScanTokens(scanner, sink);
    } else {
        FileScanSink sink{scan};
        scanner_detail::ScanTokens(scanner, sink);
    }
    if (scanner.m_input.HasError())
        scan.readError = true;
}
