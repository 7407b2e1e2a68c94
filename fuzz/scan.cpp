// The scanner and the scan driver on arbitrary bytes.
//
// Scanner: the lexemes, read back one after another, must be the text itself
// (CR LF as one newline, a spliced name joined) up to its end (the end of the
// file, a NUL or a Ctrl+Z byte): no byte lost, none taken twice. Each lexeme
// has the shape of its kind, and the line counter is the number of newlines
// before the lexeme's end.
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
#include "scanner/CScanner.h"
#include "scanner/IdentChars.h"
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

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

void CheckShape(int kind, std::string_view lexeme)
{
    FUZZ_CHECK(!lexeme.empty() && lexeme.size() <= MAX_LEXEME);
    auto c = [&](std::size_t i) { return static_cast<unsigned char>(lexeme[i]); };
    switch (kind) {
    case TK_IDENTIFIER:
    case TK_KEYWORD:
    case TK_DIRECTIVE:
    case TK_MESSAGE:
        FUZZ_CHECK(c(0) >= 0x80 || IsNameChar(c(0)));
        for (unsigned char x : lexeme)
            FUZZ_CHECK(x >= 0x80 || IsNameChar(x));
        break;
    case TK_NUMBER:
        FUZZ_CHECK(IsDigit(c(0)) || (lexeme.size() > 1 && c(0) == '.' && IsDigit(c(1))));
        break;
    case TK_COMMENT_OPEN:
        FUZZ_CHECK(lexeme == "/*");
        break;
    case TK_COMMENT_CLOSE:
        FUZZ_CHECK(lexeme == "*/");
        break;
    case TK_LINE_COMMENT:
        FUZZ_CHECK(lexeme == "//");
        break;
    case TK_NEWLINE:
        FUZZ_CHECK(lexeme == "\n");
        break;
    case TK_HASH:
        FUZZ_CHECK(lexeme == "#" || lexeme == "%:");
        break;
    case TK_HEADER_NAME:
        FUZZ_CHECK(lexeme.front() == '<' && lexeme.back() == '>');
        break;
    case TK_OTHER:
        FUZZ_CHECK(lexeme.size() == 1 && lexeme[0] != '\n');
        break;
    case TK_LITERAL:
    case TK_LITERAL_TEXT:
    case TK_COMMENT_TEXT:
    case TK_INNER_NEWLINE:
    case TK_BLANKS:
        break;
    default:
        FUZZ_CHECK(!"kind out of range");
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
    g_scanner.BeginFile(scratch::g_path);
    std::size_t at = 0;          // raw offset of the next lexeme
    std::uint32_t newlines = 0;  // newlines before at
    for (std::uint32_t line = 0; int kind = NextToken(); line = static_cast<std::uint32_t>(g_scanLine)) {
        std::string_view lexeme(g_scanText, static_cast<std::size_t>(g_scanLength));
        FUZZ_CHECK(std::strlen(g_scanText) == lexeme.size());
        CheckShape(kind, lexeme);
        const std::size_t end = static_cast<std::size_t>(g_scanInput.Tell());
        FUZZ_CHECK(end > at && end <= text.size());
        const std::string_view raw(text.data() + at, end - at);
        const bool joined = raw.find('\\') != std::string_view::npos && kind != TK_OTHER && kind != TK_INNER_NEWLINE
                            && kind != TK_LITERAL && kind != TK_LITERAL_TEXT && kind != TK_COMMENT_TEXT;
        if (kind == TK_NEWLINE)
            FUZZ_CHECK(raw == "\n" || raw == "\r\n");
        else if (!joined) // the text is the input's, its first MAX_LEXEME bytes
            FUZZ_CHECK(raw.substr(0, lexeme.size()) == lexeme);
        for (char x : raw)
            newlines += x == '\n';
        FUZZ_CHECK(raw.find(std::string_view("\0\x1a", 2)) == std::string_view::npos || kind == TK_LITERAL
                   || kind == TK_LITERAL_TEXT || kind == TK_COMMENT_TEXT);
        at = end;
        FUZZ_CHECK(g_scanLine == newlines);
        if (kind == TK_IDENTIFIER)
            identifiers.emplace(std::string(lexeme), line);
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
