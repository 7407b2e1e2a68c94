#include "scanner/Scanner.h"

#include "scanner/CScanner.h"
#include "scanner/ScanDriver.h"
#include "scanner/ScannerStep.h"

#include <algorithm>
#include <cstring>
#include <vector>

CScanner g_scanner;
// References to members of an object of static storage: bound at compile
// time, so they are usable whatever the order of initialisation.
CTextInput& g_scanInput = g_scanner.m_input;
char (&g_scanText)[MAX_LEXEME + 1] = g_scanner.m_text;
std::int16_t& g_scanLength = g_scanner.m_length;
std::uint64_t& g_scanLine = g_scanner.m_line;

namespace scanner_detail {

int MatchCutShort(const unsigned char* start, std::size_t avail, std::size_t* length)
{
    unsigned char copy[MAX_LEXEME + 1];
    std::size_t n = std::min(avail, MAX_LEXEME);
    std::memcpy(copy, start, n);
    copy[n] = 0;
    const unsigned char* cur = copy;
    const unsigned char* last = copy;
    int rule = scanrules::MatchRule(cur, last);
    *length = static_cast<std::size_t>(cur - copy);
    return rule;
}

namespace {

// A literal the automaton follows past the end of what the input holds is
// read on in chunks. Each chunk after the first is given to the automaton
// behind a few bytes that put it into the state it had at the end of the
// chunk before, so that it goes on as if it had read everything at once.
// Inside a literal that state is one of four, told apart by the last byte
// before the trailing double quotes (a backslash or not; the opening quote
// counts as not) and by how many quotes follow it: the quotes pair off as
// the item "", and a backslash may take the first as the item \".
struct LiteralState {
    bool backslash = false;  ///< the last byte before the trailing quotes is a backslash
    std::uint64_t quotes = 0; ///< trailing double quotes

    /// Follows the state over a chunk; skip: bytes at its start that do not
    /// count (the opening quote).
    void Over(const unsigned char* chunk, std::size_t size, std::size_t skip)
    {
        std::size_t n = size;
        while (n > skip && chunk[n - 1] == '"')
            --n;
        if (n > skip) {
            backslash = chunk[n - 1] == '\\';
            quotes = size - n;
        } else {
            quotes += size - skip;
        }
    }

    /// The bytes that lead the automaton from an attempt's start into this
    /// state.
    const char* Lead() const
    {
        if (backslash)
            return quotes ? "\"\\\"" : "\"\\";
        return quotes % 2 ? "\"\"" : "\"";
    }
};

} // namespace

int ScanLongLiteral(CScanner& s)
{
    CTextInput& input = s.m_input;
    const std::int64_t begin = input.Tell();
    std::size_t size = input.RawFill(CTextInput::BUFFER / 2);
    const unsigned char* chunk = input.RawData();
    // The literal's first characters are in the first chunk (it holds a
    // whole window).
    std::memcpy(s.m_text, chunk, std::min(size, MAX_LEXEME));

    std::uint64_t best = 0;     // the longest literal found so far; 0: none
    std::uint64_t chunkAt = 0;  // the chunk's offset from begin
    LiteralState state;
    std::vector<unsigned char> led; // a later chunk behind its lead, ending with a 0
    const unsigned char* text = chunk;
    std::size_t lead = 0;
    for (;;) {
        const unsigned char* cur = text;
        const unsigned char* last = text;
        if (scanrules::MatchRule(cur, last) == RULE_STRING)
            best = std::max<std::uint64_t>(best, chunkAt + static_cast<std::uint64_t>(cur - text) - lead);
        // Only an automaton that looked up to the chunk's end may find more.
        if (std::max(cur, last) < text + lead + size)
            break;
        state.Over(chunk, size, chunkAt == 0 ? 1 : 0);
        input.RawSkip(size);
        chunkAt += size;
        size = input.RawFill(CTextInput::BUFFER / 2);
        if (size == 0)
            break; // the file ends: nothing follows
        chunk = input.RawData();
        const char* bytes = state.Lead();
        lead = std::strlen(bytes);
        led.assign(bytes, bytes + lead);
        led.insert(led.end(), chunk, chunk + size);
        led.push_back(0);
        text = led.data();
    }

    const std::uint64_t length = best != 0 ? best : 1;
    // Back to the literal's end (a seek within the buffer when it is there).
    input.Seek(begin + static_cast<std::int64_t>(length));
    s.m_length = static_cast<std::int16_t>(std::min<std::uint64_t>(length, MAX_LEXEME));
    s.m_text[s.m_length] = '\0';
    return best != 0 ? RULE_STRING : RULE_OTHER;
}

} // namespace scanner_detail

int CScanner::NextToken()
{
    return scanner_detail::NextTokenInline(*this, [](std::uint64_t, std::uint64_t) {});
}

int NextToken()
{
    return scanner_detail::NextTokenInline(g_scanner, [](std::uint64_t, std::uint64_t) { NoteLineStart(); });
}
