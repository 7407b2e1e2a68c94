#include "scanner/Scanner.h"

#include "scanner/CScanner.h"
#include "scanner/ScanDriver.h"
#include "scanner/ScannerStep.h"

#include <array>

CScanner g_scanner;
// References to members of an object of static storage: bound at compile
// time, so they are usable whatever the order of initialisation.
CTextInput& g_scanInput = g_scanner.m_input;
char (&g_scanText)[MAX_LEXEME + 1] = g_scanner.m_text;
std::int16_t& g_scanLength = g_scanner.m_length;
std::uint64_t& g_scanLine = g_scanner.m_line;

bool g_bHeadersAreCpp = false;

bool IsCppPath(std::string_view path, bool headersAreCpp)
{
    const std::size_t slash = path.find_last_of('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.find_last_of('.');
    if (dot == std::string_view::npos)
        return false;
    const std::string_view ext = name.substr(dot + 1);
    // .C is C++ by its case alone; the others in either case.
    if (ext == "C" || ext == "H")
        return ext == "C" || headersAreCpp;
    std::array<char, 8> lower{};
    if (ext.size() >= lower.size())
        return false;
    for (std::size_t i = 0; i < ext.size(); ++i)
        lower[i] = static_cast<char>(ext[i] >= 'A' && ext[i] <= 'Z' ? ext[i] + 32 : ext[i]);
    const std::string_view e(lower.data(), ext.size());
    if (e == "h")
        return headersAreCpp;
    for (std::string_view cpp : {"cc", "cpp", "cxx", "c++", "hh", "hpp", "hxx", "h++", "inl", "ipp", "tcc"})
        if (e == cpp)
            return true;
    return false;
}

int CScanner::NextToken()
{
    return scanner_detail::NextTokenInline(*this, [](std::uint64_t, std::uint64_t) {});
}

int NextToken()
{
    return scanner_detail::NextTokenInline(g_scanner, [](std::uint64_t, std::uint64_t) { NoteLineStart(); });
}
