// Builds a large database file: files first (their position is the file
// index of references), then names in strictly increasing byte order, each
// with its references; then Save writes it through a temporary file. A
// section is a list of pieces written one after another, so that parts
// built elsewhere (on other threads) are taken over without a copy.
#pragma once

#include "store/CBrowsableDatabase.h"
#include "store/CSourceInputs.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class CFileLock;

/// Writes a large database's bytes to stream; false with why (when it is
/// not errno's) on failure.
using CLargeFileWrite = std::function<bool(std::FILE* stream, std::string& why)>;
/// Saves a large database at path as CLargeWriter::Save does, its bytes
/// written by write.
bool SaveLargeFile(const char* path, const CLargeFileWrite& write, std::string* error = nullptr,
                   const CFileLock* held = nullptr, std::string* warning = nullptr);

class CLargeWriter {
public:
    void AddFile(std::string_view path, std::uint64_t size, std::int64_t timeNs, const std::uint32_t* lineStarts,
                 std::size_t lineStartCount);
    /// Appends a name and its references (file order, then line order; every
    /// file already added). False, and nothing added, when the name is not
    /// after the last one, is too long, or a reference is out of order.
    bool AddName(std::string_view name, const CRefEntry* refs, std::size_t count);
    /// Appends a name whose reference stream is encoded already
    /// (large_format::EncodeRefs); the caller vouches for the order.
    void AddEncodedName(std::string_view name, std::uint32_t count, bool attributes, const unsigned char* stream,
                        std::size_t bytes);
    /// The same without copying the name's text (followed by a 0x00 in
    /// memory) or the stream: their bytes must stay as they are until the
    /// last Write or Save (a merge lends the old database's).
    void AddBorrowedName(std::string_view name, std::uint32_t count, bool attributes, const unsigned char* stream,
                         std::size_t bytes);

    /// A file whose line starts are encoded already (large_format::EncodeLineStarts).
    void AddEncodedFile(std::string_view path, std::uint64_t size, std::int64_t timeNs, std::uint32_t lineStartCount,
                        std::vector<unsigned char> lineStream);
    /// Where the next name's text and reference stream begin in their
    /// sections, for callers that lay out a run of names themselves.
    std::uint64_t GetTextBytes() const { return m_texts.Size(); }
    std::uint64_t GetRefBytes() const { return m_refs.Size(); }
    /// Appends a run of names laid out by the caller from the offsets above:
    /// count name records, their texts and their reference streams, the
    /// last name's text being last (the caller vouches for the order).
    void AddEncodedNames(std::size_t count, std::string_view last, std::vector<unsigned char> records,
                         std::vector<unsigned char> texts, std::vector<unsigned char> refs);

    /// Makes room at once for what is to come (bytes of paths, names' texts
    /// and reference streams, without terminators), so that nothing is
    /// copied as the sections grow.
    void Reserve(std::size_t files, std::size_t lineStarts, std::size_t pathBytes, std::size_t names,
                 std::size_t textBytes, std::size_t refBytes);

    /// Appends an include directive of file (already added) at line, naming
    /// name, resolved to the file at position resolved (NO_POSITION: none).
    /// Directives come by file, then line.
    void AddInclude(std::uint32_t file, std::uint32_t line, std::string_view name, std::uint32_t resolved);

    /// Records what the database is built from (kept only when it names a
    /// folder; otherwise the files are the inputs).
    void SetSources(const CSourceInputs& sources);

    std::size_t GetFileCount() const { return m_nFiles; }
    std::size_t GetNameCount() const { return m_nNames; }

    /// Writes the whole file to stream. False when a write failed or a
    /// section outgrew what its 32-bit offsets reach (error says which).
    bool Write(std::FILE* stream, std::string* error = nullptr) const;
    /// Writes to path through a temporary file, as the classic database saves
    /// (under the writers' lock: held, when the caller holds it already).
    /// Never in place: readers map the file (warning, when given, says
    /// whether other hard links were broken).
    bool Save(const char* path, std::string* error = nullptr, const CFileLock* held = nullptr,
              std::string* warning = nullptr) const;

private:
    class Section {
    public:
        /// The last piece, to append to.
        std::vector<unsigned char>& Tail();
        void Take(std::vector<unsigned char> piece);
        /// Appends bytes that are not copied: they must outlive the last Write.
        void Borrow(const unsigned char* data, std::size_t size);
        std::uint64_t Size() const { return m_size + (m_pieces.empty() ? 0 : m_pieces.back().Size()); }
        void Reserve(std::size_t bytes) { Tail().reserve(Tail().size() + bytes); }
        std::uint64_t Hash() const;
        bool Write(std::FILE* stream) const;

    private:
        /// Bytes of its own, or (borrowed set) lent ones.
        struct Piece {
            std::vector<unsigned char> owned;
            const unsigned char* borrowed = nullptr;
            std::size_t borrowedSize = 0;
            const unsigned char* Data() const { return borrowed ? borrowed : owned.data(); }
            std::size_t Size() const { return borrowed ? borrowedSize : owned.size(); }
        };
        std::vector<Piece> m_pieces;
        std::uint64_t m_size = 0; ///< bytes of all pieces but the last
    };

    Section m_files, m_paths, m_lines, m_names, m_texts, m_refs, m_includes, m_includeTexts, m_sources;
    std::size_t m_nFiles = 0;
    std::size_t m_nNames = 0;
    std::uint64_t m_nLineStarts = 0;
    std::string m_lastName;
    std::vector<unsigned char> m_stream; ///< scratch for AddName
};
