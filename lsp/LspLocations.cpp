#include "lsp/LspLocations.h"

#include <nlohmann/json.hpp>

#include <charconv>

std::string LspJsonString(std::string_view text)
{
    return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void CLspLocationsText::Number(std::uint64_t n)
{
    char digits[24];
    m_text.append(digits, std::to_chars(digits, digits + sizeof digits, n).ptr);
}

void CLspLocationsText::Add(std::string_view uriJson, const LspSpan& span)
{
    if (m_text.size() > 1)
        m_text += ',';
    m_text += R"({"range":{"end":{"character":)";
    Number(span.to);
    m_text += R"(,"line":)";
    Number(span.line);
    m_text += R"(},"start":{"character":)";
    Number(span.from);
    m_text += R"(,"line":)";
    Number(span.line);
    m_text += R"(}},"uri":)";
    m_text += uriJson;
    m_text += '}';
}

std::string CLspLocationsText::Finish()
{
    m_text += ']';
    return std::move(m_text);
}
