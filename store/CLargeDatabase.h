// The large database: a .vxr file of the large format, mapped into memory and
// read in place. Opening checks the header and the section table (and the
// small list of sources); each part of the file (its files, line starts,
// names, references, includes) is checked when it is first touched: its
// sections' checksums and every record in them. Scope::Whole touches every
// part at once. Nothing of a part is read before it is touched, so opening
// costs the same for a small database and a large one.
//
// A part found sound is recorded (store/LargeCheckRecord.h) with the file's
// identity; while the file is unchanged, a later open takes the record's
// word for that part's checksums and does not hash it again. Its records
// are still checked: opened Touched, each one as it is first read (a name
// with its neighbours, a file's line starts), so that a query reads only
// what it needs; any other way, whole as the part is touched.
#pragma once

#include "platform/core/DiskSnapshot.h"
#include "store/CLargeReader.h"
#include "store/CSourceInputs.h"
#include "store/LargeCheckRecord.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <sys/types.h>
#include <time.h>

class CLargeDatabase final : public CLargeReader {
public:
    ~CLargeDatabase() override;
    CLargeDatabase(const CLargeDatabase&) = delete;
    CLargeDatabase& operator=(const CLargeDatabase&) = delete;

    /// Whether the file at path begins with the large format's signature
    /// (false also when it cannot be read).
    static bool IsLargeDatabaseFile(const char* path);
    /// How much of the file Open checks and makes readable.
    enum class Scope {
        Whole,     ///< everything
        FileTable, ///< the files' paths, sizes and times and the sources only:
                   ///< no names, no line starts, no includes (what a refresh
                   ///< needs to tell whether anything changed)
        Touched,   ///< the header, the section table and the sources; each
                   ///< part when Touch is first asked for it
    };
    /// Maps and checks the file. Null when it cannot be opened or is damaged;
    /// error then says why in one sentence.
    static std::unique_ptr<CLargeDatabase> Open(const char* path, std::string& error, Scope scope = Scope::Whole);
    /// The same over bytes in memory, which must outlive the database (the
    /// fuzz target and tests).
    static std::unique_ptr<CLargeDatabase> FromMemory(const unsigned char* data, std::size_t size,
                                                      std::string& error);

    /// Touch(0) tells a damage found since in a record checked only as it
    /// was read (its part taken on a record's word).
    bool Touch(unsigned parts, std::string& error) const override;
    bool CheckWhole(std::string& error) const override;

    std::uint32_t GetNameCount() const override { return m_nNames; }
    std::string_view GetNameAt(std::uint32_t i) const override;
    std::uint32_t GetNameRefCount(std::uint32_t i) const override;
    std::uint32_t LowerBound(std::string_view key) const override;
    /// The same, known to lie in [lo, hi] (hi at most the name count).
    std::uint32_t LowerBound(std::string_view key, std::uint32_t lo, std::uint32_t hi) const;
    CRefEntry GetRef(std::uint32_t i, std::uint32_t k) const override;
    void GetRefs(std::uint32_t i, std::uint32_t first, std::uint32_t count, CRefEntry* out) const override;

    std::uint32_t GetSourceFileCount() const override { return m_nFiles; }
    std::string_view GetFilePath(std::uint32_t f) const override;
    std::int64_t GetFileTime(std::uint32_t f) const override;
    std::uint64_t GetFileSize(std::uint32_t f) const override;
    std::uint32_t GetLineStartCount(std::uint32_t f) const override;
    std::uint32_t GetLineStart(std::uint32_t f, std::uint32_t i) const override;
    /// Read-only: one stamp for as long as it is open, never given twice.
    std::uint64_t GetContentStamp() const override { return m_nStamp; }

    /// The files it was read from, as they were (Open: the file mapped).
    const CDiskSnapshot& OnDisk() const override { return m_onDisk; }
    /// What it shows of the disk when it was made of more than its own file
    /// (a base merged with its segments).
    void SetOnDisk(CDiskSnapshot files) { m_onDisk = std::move(files); }
    /// For a database mapped from a file whose name goes once it is mapped
    /// (a temporary, memory): there is no file on disk to look at.
    void ForgetFile() { m_onDisk = {}; }

    /// Decodes every name's references, which opening does not (a reader
    /// decodes what it shows, damage reading as file 0, line 0): false with
    /// error naming the first name whose stream is damaged or out of order.
    /// What a refresh does before it merges anything of the database.
    bool CheckReferences(std::string& error) const;

    /// The whole file as it was checked: what Save As writes.
    const unsigned char* GetBytes() const { return m_data; }
    std::size_t GetByteCount() const { return m_size; }
    /// Gives the mapped file's pages back to the system (they are read
    /// again from the file when touched): for a pass that reads a
    /// database once and must not keep it resident.
    void ReleasePages() const;

    std::uint32_t GetIncludeCount() const override { return m_nIncludes; }
    /// Checked when the file was opened.
    CInclude GetInclude(std::uint32_t k) const override;
    const CSourceInputs& GetSources() const override { return m_sourceInputs; }
    const CLargeDatabase* Whole(std::string&) const override { return this; }
    std::shared_ptr<const CLargeDatabase> LendBase(const std::shared_ptr<const CLargeReader>& self) const override
    {
        return {self, this};
    }

    /// Name i's encoded reference stream (large_format::EncodeRefs), to be
    /// copied or decoded by a merge.
    struct CRefBytes {
        const unsigned char* data;
        std::size_t size;
        bool attributes; ///< every reference carries kind and scope
    };
    CRefBytes GetRefBytes(std::uint32_t i) const;
    /// File f's line starts as stored (large_format::EncodeLineStarts), in a
    /// database of the current version.
    std::pair<const unsigned char*, std::size_t> GetLineStream(std::uint32_t f) const;
    /// Whether the file is of the version written now: only then may its
    /// encoded streams be copied into a new one.
    bool IsCurrentVersion() const;

private:
    struct Span {
        const unsigned char* data = nullptr;
        std::size_t size = 0;
    };

    CLargeDatabase();
    /// Checks the header, the section table and the sources, and finds the
    /// sections; then what scope touches at once.
    bool Check(std::string& error, Scope scope);
    bool CheckLayout(std::string& error);
    /// Whether section id's checksum is right (a section not in the file is).
    bool HashIsRight(std::uint32_t id) const;
    /// Touch; with trustRecord false, the parts taken on a record's word are
    /// hashed and checked whole too.
    bool TouchParts(unsigned parts, std::string& error, bool trustRecord) const;
    /// The paths of the files (not their line starts).
    bool CheckFiles(std::string& error) const;
    /// The damage of file f's path, or null when it is sound.
    const char* CheckFilePath(std::uint32_t f) const;
    /// Every file's line starts.
    bool CheckLines(std::string& error) const;
    /// The damage of file f's line starts, or null when they are sound.
    const char* CheckFileLines(std::uint32_t f) const;
    bool CheckNames(std::string& error) const;
    /// The damage of name record i with its reference stream's block
    /// table, or null when it is sound.
    const char* CheckName(std::uint32_t i) const;
    /// The record alone (its text, order, count and where its references
    /// lie): what reading its text or count needs, without touching the
    /// references section.
    const char* CheckNameRecord(std::uint32_t i) const;
    /// Its stream's block table, after the record: what decoding needs.
    const char* CheckNameStream(std::uint32_t i) const;
    /// Whether record i of count may be read: when bits are kept (its part
    /// taken on a record's word, opened Touched), check() tells its damage
    /// the first time it is read; a damage is kept for Touch and false
    /// returned.
    template <class Fn>
    bool SoundOnRead(const std::unique_ptr<std::atomic<std::uint64_t>[]>& bits, std::uint32_t i, std::uint32_t count,
                     Fn check) const;
    bool NameSound(std::uint32_t i) const;
    /// NameSound and its stream's block table (checked on read apart: a
    /// binary search reads many names' records and none of their streams).
    bool RefsSound(std::uint32_t i) const;
    bool FileLinesSound(std::uint32_t f) const;
    bool FilePathSound(std::uint32_t f) const;
    /// Keeps the first damage found, which Touch then tells.
    void KeepDamage(const char* damage) const;
    std::string_view TextOf(std::uint32_t i) const;
    bool CheckIncludes(std::string& error) const;
    bool CheckSources(std::string& error);
    const unsigned char* FileRecord(std::uint32_t f) const;
    const unsigned char* NameRecord(std::uint32_t i) const;
    /// GetRefs, telling whether every reference decoded was sound.
    bool DecodeRefs(std::uint32_t i, std::uint32_t first, std::uint32_t count, CRefEntry* out) const;
    /// Name i's reference stream: from its offset to the next name's.
    Span RefStream(std::uint32_t i) const;

    const unsigned char* m_data = nullptr;
    std::size_t m_size = 0;
    bool m_bMapped = false; ///< m_data is our mapping, unmapped by the destructor
    bool m_bFileTableOnly = false; ///< opened with Scope::FileTable
    bool m_bRecordsOnRead = false; ///< opened with Scope::Touched: see NameSound
    std::string m_path;    ///< the file opened ("" in memory): its record's key
    CCheckedFile m_seen;   ///< the file as it was mapped
    mutable unsigned m_onRecord = 0; ///< the parts its record says are sound
    CDiskSnapshot m_onDisk; ///< see OnDisk (empty in memory)
    /// Per section id, its entry in the section table (null: absent).
    const unsigned char* m_entries[16] = {};
    mutable std::mutex m_touchLock;
    mutable unsigned m_touched = 0;     ///< parts checked and sound
    mutable std::string m_damage;       ///< the first damage found by Touch
    mutable unsigned m_trusted = 0;     ///< parts touched on the record's word, not hashed
    /// Bit per name record (per name's reference stream, per file's path,
    /// per file's line starts) checked, while their part was taken on a
    /// record's word and opened Touched; null otherwise (checked whole).
    mutable std::unique_ptr<std::atomic<std::uint64_t>[]> m_namesSound, m_streamsSound, m_pathsSound, m_linesSound;
    Span m_files, m_paths, m_lines, m_names, m_texts, m_refs, m_includes, m_includeTexts, m_sources;
    CSourceInputs m_sourceInputs;
    std::uint32_t m_nFiles = 0;
    std::uint32_t m_nNames = 0;
    std::uint32_t m_nIncludes = 0;
    std::uint16_t m_major = 0; ///< the file's format version
    std::uint64_t m_nStamp; ///< see GetContentStamp
};
