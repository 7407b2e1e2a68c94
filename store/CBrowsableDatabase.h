// What the panes and vxr read of a database, whichever kind it is: its names
// in byte order with their counts, each name's references (file and line, in
// file order then line order), its files with their line starts. Positions
// are 32-bit. The classic database (CXRefDatabase) and the large one
// (CLargeDatabase) implement it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

/// What a reference is; the scan records uses only. Stored in the large
/// database's reference streams; the classic database has uses only.
enum RefKind : std::uint8_t {
    REF_USE = 0,
    REF_DEFINITION = 1,
    REF_DECLARATION = 2,
};

/// No position: no name, no file, no enclosing function.
constexpr std::uint32_t NO_POSITION = 0xFFFFFFFFu;

/// One reference of a name.
struct CRefEntry {
    std::uint32_t file = 0;            ///< position in the file table
    std::uint32_t line = 0;            ///< 0-based line
    std::uint8_t kind = REF_USE;       ///< a RefKind
    std::uint8_t defKind = 0;          ///< what a definition defines; 0 unknown
    std::uint32_t scope = NO_POSITION; ///< name position of the enclosing function, or NO_POSITION

    friend bool operator==(const CRefEntry&, const CRefEntry&) = default;
};

class CBrowsableDatabase {
public:
    virtual ~CBrowsableDatabase() = default;

    virtual std::uint32_t GetNameCount() const = 0;
    /// The name at position i (< GetNameCount); its bytes are followed by a NUL.
    virtual std::string_view GetNameAt(std::uint32_t i) const = 0;
    /// How many references the name at position i has.
    virtual std::uint32_t GetNameRefCount(std::uint32_t i) const = 0;
    /// The position of the first name not less than key (byte order, bytes
    /// unsigned); GetNameCount when every name is less.
    virtual std::uint32_t LowerBound(std::string_view key) const = 0;
    /// Reference k (< GetNameRefCount (i)) of the name at position i.
    virtual CRefEntry GetRef(std::uint32_t i, std::uint32_t k) const = 0;
    /// References first .. first + count - 1 of name i into out, which holds
    /// count entries. The default asks GetRef for each.
    virtual void GetRefs(std::uint32_t i, std::uint32_t first, std::uint32_t count, CRefEntry* out) const;

    virtual std::uint32_t GetSourceFileCount() const = 0;
    /// The full path of file f (< GetSourceFileCount); followed by a NUL.
    virtual std::string_view GetFilePath(std::uint32_t f) const = 0;
    /// File f's modification time in nanoseconds since 1970 (the classic
    /// database keeps seconds).
    virtual std::int64_t GetFileTime(std::uint32_t f) const = 0;
    /// File f's size in bytes when it was indexed; 0 when not known.
    virtual std::uint64_t GetFileSize(std::uint32_t f) const = 0;
    /// How many line starts file f has: its lines but the first.
    virtual std::uint32_t GetLineStartCount(std::uint32_t f) const = 0;
    /// Byte offset at which line i + 1 of file f begins (i < GetLineStartCount (f)).
    virtual std::uint32_t GetLineStart(std::uint32_t f, std::uint32_t i) const = 0;
    /// Whether file f has lines past those its line starts count (the classic
    /// list stops at 8000): its length is then not known.
    virtual bool IsLineListCut(std::uint32_t) const { return false; }
    /// Nonzero when the paths and line starts never change while the database
    /// is open and no other database of this process ever had the same value,
    /// so that a cache may key a file by (path, stamp) without comparing its
    /// line starts. 0: they may change (the classic database grows as it
    /// scans); compare them.
    virtual std::uint64_t GetContentStamp() const { return 0; }

    /// Calls visit (k, ref) for the references of name i in order, until it
    /// returns false. They are decoded in runs: one GetRef at a time would
    /// decode each from the start of its block.
    template <class Visit>
    void VisitRefs(std::uint32_t i, Visit visit) const
    {
        constexpr std::uint32_t RUN = 1024; // 16 KiB of stack
        CRefEntry run[RUN];
        const std::uint32_t count = GetNameRefCount(i);
        for (std::uint32_t k = 0; k < count; k += RUN) {
            const std::uint32_t n = count - k < RUN ? count - k : RUN;
            GetRefs(i, k, n, run);
            for (std::uint32_t j = 0; j < n; ++j)
                if (!visit(k + j, run[j]))
                    return;
        }
    }

    /// The position of name i's first reference not before (file, line), by
    /// binary search over the file-then-line order; GetNameRefCount (i) when
    /// every reference is before it.
    std::uint32_t LowerBoundRef(std::uint32_t i, std::uint32_t file, std::uint32_t line) const;
    /// Whether key is a name; position receives LowerBound (key) either way.
    bool FindName(std::string_view key, std::uint32_t& position) const;
    /// The file name of file f without its directory.
    std::string_view GetFileBaseName(std::uint32_t f) const;

    /// "NAME : COUNT" with trailing blanks removed, at most max bytes of the
    /// name: the token list's line. buf must hold max + 14 bytes.
    void FormatNameLine(std::uint32_t i, char* buf, int max) const;
    /// "BASENAME : LINE", the 1-based line left-justified in 10 columns:
    /// the reference list's line. buf must hold max + 14 bytes.
    void FormatRefLine(const CRefEntry& ref, char* buf, int max) const;
};
