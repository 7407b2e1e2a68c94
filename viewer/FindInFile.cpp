#include "viewer/FindInFile.h"

#include "platform/core/TextInput.h"
#include "viewer/CLineCache.h"

std::optional<TextPlace> FindInFile(const std::string& path, const std::string& needle, TextPlace from, bool forward)
{
    CTextInput input;
    if (needle.empty() || !input.Open(path.c_str()))
        return std::nullopt;
    // One pass keeps what either direction needs: the first match overall and
    // the first after from (forward); the last before from and the last overall.
    std::optional<TextPlace> first, after, before, last;
    std::string text;
    for (std::int32_t line = 0;; ++line) {
        bool atEnd = false;
        ReadSourceLine(input, text, &atEnd);
        if (atEnd)
            break;
        for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) {
            const TextPlace place{line, at};
            if (!first)
                first = place;
            if (!after && from < place)
                after = place;
            if (place < from)
                before = place;
            last = place;
        }
        if (forward && after)
            break;
    }
    return forward ? (after ? after : first) : (before ? before : last);
}
