// What a classic database could not record because one of its limits was
// reached, by kind, and the one description of each kind that the front ends
// (the Add Files command, vxr index) show.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

/// Occurrences the database could not record because a limit was reached,
/// counted since the database was created.
struct CDropCounts {
    std::uint32_t tokens = 0;     ///< occurrences of new identifiers: the token table was full
    std::uint32_t references = 0; ///< occurrences of a token whose reference list was full
    std::uint32_t lineStarts = 0; ///< line starts of a file whose list was full, or past 4 GiB
    std::uint32_t files = 0;      ///< files refused: the file table was full
    std::uint32_t lines = 0;      ///< occurrences on a line above 65535
    std::uint32_t Total() const { return tokens + references + lineStarts + files + lines; }

    /// The drops of each kind since an earlier reading of the same counts.
    CDropCounts Since(const CDropCounts& before) const
    {
        return {tokens - before.tokens, references - before.references, lineStarts - before.lineStarts,
                files - before.files, lines - before.lines};
    }
};

/// One kind of drop: its counter and what it counts, in words that follow
/// the count ("12 references (a token's reference list was full)").
struct CDropKind {
    std::uint32_t CDropCounts::*count;
    const char* what;
};

inline constexpr CDropKind DROP_KINDS[] = {
    {&CDropCounts::tokens, "occurrences of new identifiers (the token table was full)"},
    {&CDropCounts::references, "references (a token's reference list was full)"},
    {&CDropCounts::lineStarts, "line starts (a file's line list was full, or they lie past 4 GiB)"},
    {&CDropCounts::files, "files (the file table was full)"},
    {&CDropCounts::lines, "occurrences on lines past line 65536"},
};

/// "COUNT WHAT" for every kind with drops, in the table's order; empty when
/// nothing was dropped.
inline std::vector<std::string> DescribeDrops(const CDropCounts& drops)
{
    std::vector<std::string> lines;
    for (const CDropKind& kind : DROP_KINDS)
        if (std::uint32_t n = drops.*kind.count)
            lines.push_back(std::to_string(n) + " " + kind.what);
    return lines;
}
