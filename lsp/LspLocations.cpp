/*
 * Writes locations as JSON text by plain appending: Add fills a part's own buffer, and Join wraps
 * the filled parts in one pair of brackets. No lock is taken, so Join must wait until the writers
 * are done.
 */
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

void CLspLocationsText::Reserve(std::size_t count, std::size_t uriBytes)
{
    // The range's keys, brackets and digits take some 80 bytes.
    m_text.reserve(m_text.size() + count * (uriBytes + 96));
}

void CLspLocationsText::Add(std::string_view uriJson, const LspSpan& span)
{
    // No part starts or ends with a comma, so Join can set its own between parts.
    if (!m_text.empty())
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

std::string CLspLocationsText::Join(const std::vector<CLspLocationsText>& parts)
{
    // Brackets plus one comma per part: parts of 10, 0 and 5 bytes reserve 20 and use 18.
    std::size_t size = 2;
    for (const CLspLocationsText& part : parts)
        size += part.m_text.size() + 1;
    std::string text;
    text.reserve(size);
    text += '[';
    for (const CLspLocationsText& part : parts) {
        if (part.m_text.empty())
            continue;
        if (text.size() > 1)
            text += ',';
        text += part.m_text;
    }
    text += ']';
    return text;
}
