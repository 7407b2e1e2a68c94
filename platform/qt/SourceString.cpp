/*
 * Bytes that are valid UTF-8 throughout are decoded directly; others are first rewritten as UTF-8
 * by sourcetext, then decoded.
 */
#include "platform/qt/SourceString.h"

#include "platform/core/SourceText.h"

QString SourceString(std::string_view bytes)
{
    if (sourcetext::IsUtf8(bytes)) // every line is then UTF-8: no splitting
        return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    const std::string text = sourcetext::ToUtf8(bytes);
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
