// The scanner and the scan driver on arbitrary bytes.
//
// Scanner: the lexemes, read back one after another, must be the text itself
// (CR LF as one newline) up to its end (the end of the file, a NUL or a Ctrl+Z
// byte): no byte lost, none taken twice. Each lexeme has the shape of its rule,
// and the line counter is the number of newlines before the lexeme's end.
//
// Driver: the database it fills is sorted and sound; its line starts are
// strictly increasing offsets just past a line feed, never past the end of
// the file, one per newline up to the store's limit; every reference is an
// identifier that the scanner found on that line.
//
// An input that begins with byte 0x01 is scanned behind a prefix of almost one
// input buffer, so that its lexemes straddle the reader's block boundary (the
// prefix makes such runs slow, hence not for every input).
#include "fuzz/FuzzCheck.h"
#include "fuzz/ScratchFile.h"
#include "platform/core/TextInput.h"
#include "indexer/IndexFiles.h"
#include "scanner/ScanDriver.h"
#include "scanner/Scanner.h"
#include "store/CXRefDatabase.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <utility>

namespace {

// Lines of a string literal (no identifiers), then blanks: BUFFER - 150 bytes.
std::string BoundaryPrefix()
{
    std::string line = '"' + std::string(250, 'p') + "\"\n";
    std::string prefix;
    while (prefix.size() + line.size() <= CTextInput::BUFFER - 150)
        prefix += line;
    prefix.resize(CTextInput::BUFFER - 150, ' ');
    return prefix;
}

bool IsIdentStart(unsigned char c) { return c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsIdentChar(unsigned char c) { return IsIdentStart(c) || (c >= '0' && c <= '9'); }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

bool IsKeyword(std::string_view s)
{
    static const std::set<std::string_view> keywords = {
        "auto", "break", "case", "char", "continue", "default", "do", "double", "else", "entry",
        "enum", "extern", "float", "for", "goto", "if", "int", "long", "register", "return",
        "short", "sizeof", "static", "struct", "switch", "typedef", "union", "unsigned", "void", "while"};
    return keywords.count(s) != 0;
}

void CheckShape(int rule, std::string_view lexeme)
{
    FUZZ_CHECK(!lexeme.empty() && lexeme.size() <= MAX_LEXEME);
    // A string literal is one lexeme however long: its text may be cut.
    const bool cut = rule == 3 && lexeme.size() == MAX_LEXEME;
    auto c = [&](std::size_t i) { return static_cast<unsigned char>(lexeme[i]); };
    switch (rule) {
    case 1:
        FUZZ_CHECK(IsKeyword(lexeme));
        break;
    case 2:
    case 3:
        FUZZ_CHECK(lexeme.size() >= 2 && (cut || lexeme.front() == lexeme.back()));
        FUZZ_CHECK(lexeme.front() == (rule == 2 ? '\'' : '"'));
        break;
    case 4:
        FUZZ_CHECK(IsIdentStart(c(0)) && !IsKeyword(lexeme));
        for (std::size_t i = 1; i < lexeme.size(); ++i)
            FUZZ_CHECK(IsIdentChar(c(i)));
        break;
    case 5:
        FUZZ_CHECK(IsDigit(c(0)) || (lexeme.size() > 1 && c(0) == '.' && IsDigit(c(1))));
        for (unsigned char x : lexeme)
            FUZZ_CHECK(IsDigit(x) || x == '.' || std::strchr("ABCDEFabcdefLlXx", x));
        break;
    case 6:
        FUZZ_CHECK(lexeme == "/*");
        break;
    case 7:
        FUZZ_CHECK(lexeme == "*/");
        break;
    case 8:
        FUZZ_CHECK(lexeme == "//");
        break;
    case 9:
        FUZZ_CHECK(lexeme == "\n");
        break;
    case 10:
        FUZZ_CHECK(lexeme.size() == 1 && lexeme[0] != '\n');
        break;
    default:
        FUZZ_CHECK(!"rule number out of range");
    }
}

/// Runs the scanner alone over text; returns every identifier with its line,
/// and the end of the text (where the scanner stopped).
std::pair<std::multiset<std::pair<std::string, std::uint32_t>>, std::size_t> ScanAlone(const std::string& text)
{
    std::multiset<std::pair<std::string, std::uint32_t>> identifiers;
    CXRefDatabase* target = g_pScanTarget;
    g_pScanTarget = nullptr; // no line starts recorded anywhere
    FUZZ_CHECK(g_scanInput.Open(scratch::g_path));
    g_scanLine = 0;
    std::size_t at = 0;          // raw offset of the next lexeme
    std::uint32_t newlines = 0;  // newlines before at
    while (int rule = NextToken()) {
        std::string_view lexeme(g_scanText, static_cast<std::size_t>(g_scanLength));
        FUZZ_CHECK(std::strlen(g_scanText) == lexeme.size());
        CheckShape(rule, lexeme);
        if (rule == 9) {
            std::size_t width = text.compare(at, 2, "\r\n") == 0 ? 2 : 1;
            FUZZ_CHECK(text[at + width - 1] == '\n');
            at += width;
            ++newlines;
        } else {
            FUZZ_CHECK(text.compare(at, lexeme.size(), lexeme) == 0);
            FUZZ_CHECK(lexeme.find("\r\n") == std::string_view::npos);
            // A literal whose text was cut ends where the input is now.
            std::size_t end = rule == 3 ? static_cast<std::size_t>(g_scanInput.Tell()) : at + lexeme.size();
            FUZZ_CHECK(end >= at + lexeme.size());
            FUZZ_CHECK(rule != 3 || (text[end - 1] == '"' && text.find_first_of(std::string("\n\0\x1a", 3), at) >= end));
            at = end;
        }
        FUZZ_CHECK(g_scanLine == newlines);
        FUZZ_CHECK(static_cast<std::size_t>(g_scanInput.Tell()) == at);
        if (rule == 4)
            identifiers.emplace(std::string(lexeme), g_scanLine);
    }
    // The scanner stops only at the real end of the text.
    FUZZ_CHECK(at == text.size() || text[at] == '\0' || text[at] == '\x1a');
    FUZZ_CHECK(NextToken() == 0); // and stays there
    g_scanInput.Close();
    g_pScanTarget = target;
    return {std::move(identifiers), at};
}

void CheckDriver(const std::string& text, std::size_t end,
                 const std::multiset<std::pair<std::string, std::uint32_t>>& identifiers)
{
    CXRefDatabase db;
    g_pScanTarget = &db;
    FUZZ_CHECK(ScanFile(scratch::g_path));
    g_pScanTarget = nullptr;
    FUZZ_CHECK(db.checkInvariants());
    FUZZ_CHECK(db.GetFileCount() == 1);

    const CValueList& starts = db.GetFileTable()->GetFile(0)->GetLineStarts();
    std::size_t newlines = 0;
    for (std::size_t i = 0; i < end; ++i)
        newlines += text[i] == '\n';
    FUZZ_CHECK(static_cast<std::size_t>(starts.GetCount()) == std::min<std::size_t>(newlines, MAX_COLLECTION));
    FUZZ_CHECK(db.GetDropCounts().lineStarts == newlines - static_cast<std::size_t>(starts.GetCount()));
    std::uint32_t previous = 0;
    for (std::int16_t k = 0; k < starts.GetCount(); ++k) {
        std::uint32_t offset = starts.Value(k);
        FUZZ_CHECK(offset > previous && offset <= end && offset <= text.size());
        FUZZ_CHECK(text[offset - 1] == '\n');
        previous = offset;
    }

    // Every recorded reference is one of the scanner's identifiers, on its line.
    std::multiset<std::pair<std::string, std::uint32_t>> unused = identifiers;
    std::size_t recorded = 0;
    for (std::int16_t i = 0; i < db.GetCount(); ++i) {
        const CToken* token = db.GetToken(i);
        for (std::int16_t j = 0; j < token->GetRefCount(); ++j) {
            FUZZ_CHECK(token->Refs().GetFileIndex(j) == 0);
            auto found = unused.find({token->GetName(), token->Refs().GetLine(j)});
            FUZZ_CHECK(found != unused.end());
            unused.erase(found);
            ++recorded;
        }
    }
    FUZZ_CHECK(recorded + db.GetDropCounts().Total() - db.GetDropCounts().lineStarts <= identifiers.size());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    scratch::Create("scan");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    static const std::string prefix = BoundaryPrefix();
    std::string text = data[0] == 0x01 ? prefix : std::string();
    text.append(reinterpret_cast<const char*>(data), size);
    scratch::Write(text);

    auto [identifiers, end] = ScanAlone(text);
    CheckDriver(text, end, identifiers);
    return 0;
}
