#include "scanner/Scanner.h"

#include "scanner/ScannerStep.h"

#include <algorithm>
#include <cstring>

CTextInput g_scanInput;
char g_scanText[MAX_LEXEME + 1];
std::int16_t g_scanLength = 0;
std::uint32_t g_scanLine = 0;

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

int NextToken()
{
    return scanner_detail::NextTokenInline();
}
