#include "scanner/Scanner.h"

#include "scanner/CScanner.h"
#include "scanner/ScanDriver.h"
#include "scanner/ScannerStep.h"

#include <algorithm>
#include <cstring>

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

} // namespace scanner_detail

int CScanner::NextToken()
{
    return scanner_detail::NextTokenInline(*this, [](std::uint64_t, std::uint64_t) {});
}

int NextToken()
{
    return scanner_detail::NextTokenInline(g_scanner, [](std::uint64_t, std::uint64_t) { NoteLineStart(); });
}
