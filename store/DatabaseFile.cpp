// Reading and writing the .vxr database file.
//
// All integers are little-endian: counts 16 bits, offsets, time stamps and
// reference values 32 bits. Names are their bytes followed by one 0x00 (no
// length field).
//
//   OFFSET      SIZE   DESCRIPTION
//   0           35     HEADER_TEXT (ends with a blank, no terminator of its own)
//   35          1      0x00
//   36          1      0x1A
//   37          13     gap: written as zero bytes, never read
//   50          4      token table signature EF EF AA 55
//   54          2      N, number of tokens
//   56          4*N    absolute offset of each token record (never read)
//   56+4*N      ...    file section:
//                        4    FE FE 55 AA
//                        2    F, number of files
//                        F file entries, in file-table order (position = file index):
//                          n+1  path, 0x00
//                          4    time stamp, signed seconds since 1970
//                          2    M, number of line starts
//                          4*M  offset of lines 1..M
//   ...         ...    N token records, in table order:
//                        1    FE
//                        n+1  text, 0x00
//                        1    EF
//                        2    R, number of references
//                        4*R  reference values (file index << 16 | 0-based line)
//
// The reader trusts nothing: every read is checked, counts above the
// collection limit, names above MAX_STORED_NAME, references to files that are
// not in the file section and token texts out of strictly increasing byte
// order are refused with one message each.
#include "store/CXRefDatabase.h"

#include "platform/core/MessageBox.h"
#include "platform/core/SafeSave.h"
#include "platform/core/StatusText.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

/// The first 35 bytes of every database file.
constexpr std::string_view HEADER_TEXT = "C XReference Data File Version 1.0 ";
constexpr long GAP_END = 50; ///< offset of the token table signature
constexpr unsigned char TOKEN_TABLE_SIGNATURE[4] = {0xEF, 0xEF, 0xAA, 0x55};
constexpr unsigned char FILE_SECTION_SIGNATURE[4] = {0xFE, 0xFE, 0x55, 0xAA};
constexpr unsigned char TOKEN_SIGNATURE = 0xFE;
constexpr unsigned char REF_LIST_SIGNATURE = 0xEF;

void PutU16(std::vector<unsigned char>& out, std::uint16_t v)
{
    out.push_back(static_cast<unsigned char>(v));
    out.push_back(static_cast<unsigned char>(v >> 8));
}

void PutU32(std::vector<unsigned char>& out, std::uint32_t v)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<unsigned char>(v >> shift));
}

void PutName(std::vector<unsigned char>& out, const char* name)
{
    const char* text = name ? name : "";
    out.insert(out.end(), text, text + std::strlen(text) + 1); // with its 0x00
}

void PutValues(std::vector<unsigned char>& out, const CValueList& list)
{
    const std::int16_t n = list.GetCount();
    PutU16(out, static_cast<std::uint16_t>(n));
    // Sized once and filled in place: a database holds millions of values.
    std::size_t at = out.size();
    out.resize(at + 4 * static_cast<std::size_t>(n));
    unsigned char* p = out.data() + at;
    for (std::int16_t i = 0; i < n; ++i, p += 4) {
        std::uint32_t v = list.Value(i);
        p[0] = static_cast<unsigned char>(v);
        p[1] = static_cast<unsigned char>(v >> 8);
        p[2] = static_cast<unsigned char>(v >> 16);
        p[3] = static_cast<unsigned char>(v >> 24);
    }
}

void AppendFileSection(std::vector<unsigned char>& out, const CFileTable& files)
{
    // Reserved at once: the line starts of all files make megabytes.
    std::size_t size = 6;
    for (std::int16_t f = 0; f < files.GetCount(); ++f) {
        const CSourceFile* file = files.GetFile(f);
        const char* path = file->GetPath();
        size += (path ? std::strlen(path) : 0) + 1 + 4 + 2 + 4 * static_cast<std::size_t>(file->GetLineStarts().GetCount());
    }
    out.reserve(out.size() + size);
    out.insert(out.end(), std::begin(FILE_SECTION_SIGNATURE), std::end(FILE_SECTION_SIGNATURE));
    PutU16(out, static_cast<std::uint16_t>(files.GetCount()));
    for (std::int16_t f = 0; f < files.GetCount(); ++f) {
        const CSourceFile* file = files.GetFile(f);
        PutName(out, file->GetPath());
        PutU32(out, static_cast<std::uint32_t>(file->GetTimeStamp()));
        PutValues(out, file->GetLineStarts());
    }
}

void AppendTokenRecord(std::vector<unsigned char>& out, const CToken& token)
{
    out.push_back(TOKEN_SIGNATURE);
    PutName(out, token.GetName());
    out.push_back(REF_LIST_SIGNATURE);
    PutValues(out, token.Refs());
}

bool Write(std::FILE* stream, const void* data, std::size_t size)
{
    return std::fwrite(data, 1, size, stream) == size;
}

bool Write(std::FILE* stream, const std::vector<unsigned char>& bytes)
{
    return Write(stream, bytes.data(), bytes.size());
}

void ShowProgress(const char* format, int k, int n)
{
    char text[64];
    std::snprintf(text, sizeof text, format, k * 100 / n); // k * 100 fits 32 bits: k < 8000
    SetStatusText(text);
    SetProgress(k, n);
}

/// Thrown by the reader at the first damage found and caught in Load, which
/// shows message: the damage never leaves this file as an exception.
struct DamagedFile {
    std::string message;
};

class Reader {
public:
    explicit Reader(std::FILE* stream) : m_stream(stream) {}

    void Bytes(void* data, std::size_t size)
    {
        if (std::fread(data, 1, size, m_stream) != size)
            Fail();
    }

    /// Reads the bytes and tells whether they are the expected ones.
    bool Matches(const unsigned char* expected, std::size_t size)
    {
        unsigned char got[4];
        if (size > sizeof got)
            return false;
        Bytes(got, size);
        return std::memcmp(got, expected, size) == 0;
    }

    std::uint16_t U16()
    {
        unsigned char b[2];
        Bytes(b, sizeof b);
        return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
    }

    std::uint32_t U32(const unsigned char* b) const
    {
        return static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8)
               | (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
    }

    std::uint32_t U32()
    {
        unsigned char b[4];
        Bytes(b, sizeof b);
        return U32(b);
    }

    /// A count of items of one kind, refused above the collection limit.
    std::int16_t Count(const char* what)
    {
        std::uint16_t n = U16();
        if (n > MAX_COLLECTION)
            throw DamagedFile{"The database file holds more than 8000 " + std::string(what) + "."};
        return static_cast<std::int16_t>(n);
    }

    /// n values of 4 bytes, read as one block.
    const std::vector<unsigned char>& Block(std::int16_t n)
    {
        m_block.resize(4 * static_cast<std::size_t>(n));
        Bytes(m_block.data(), m_block.size());
        return m_block;
    }

    /// Reads n values and appends them to list (its capacity set to n first).
    void Values(CValueList& list, std::int16_t n)
    {
        list.SetCapacity(n);
        const std::vector<unsigned char>& block = Block(n);
        for (std::int16_t i = 0; i < n; ++i)
            list.Append(U32(&block[4 * static_cast<std::size_t>(i)]));
    }

    /// A name up to and including its 0x00; the whole name is kept.
    const std::string& Name()
    {
        m_name.clear();
        for (;;) {
            int c = getc_unlocked(m_stream);
            if (c == EOF)
                Fail();
            if (c == 0)
                return m_name;
            if (m_name.size() == MAX_STORED_NAME)
                throw DamagedFile{"A name in the database file is longer than "
                                  + std::to_string(MAX_STORED_NAME) + " bytes."};
            m_name.push_back(static_cast<char>(c));
        }
    }

    void Seek(long offset)
    {
        if (std::fseek(m_stream, offset, SEEK_SET) != 0)
            Fail();
    }

    void ThrowIfReadError() const
    {
        if (std::ferror(m_stream))
            throw DamagedFile{"The database file cannot be read: " + std::string(std::strerror(errno)) + "."};
    }

private:
    [[noreturn]] void Fail() const
    {
        ThrowIfReadError();
        throw DamagedFile{"The database file ends early."};
    }

    std::FILE* m_stream;
    std::vector<unsigned char> m_block;
    std::string m_name;
};

} // namespace

std::string NewerFileMessage(const char* path)
{
    return std::string("\x03") + "The disk file \"" + path + "\" is newer.\n" + "\x03"
           + "You might want to rebuild this XRef DataBase.";
}

long CXRefDatabase::Save(std::FILE* stream)
{
    CProgressScope progress;
    const std::int16_t nTokens = GetCount();
    unsigned char head[GAP_END + 6] = {}; // the gap at 37..49 stays zero bytes
    std::memcpy(head, HEADER_TEXT.data(), HEADER_TEXT.size());
    head[HEADER_TEXT.size() + 1] = 0x1A;
    std::memcpy(head + GAP_END, TOKEN_TABLE_SIGNATURE, sizeof TOKEN_TABLE_SIGNATURE);
    head[GAP_END + 4] = static_cast<unsigned char>(nTokens);
    head[GAP_END + 5] = static_cast<unsigned char>(nTokens >> 8);
    if (!Write(stream, head, sizeof head))
        return -1;

    const long tablePos = std::ftell(stream);
    if (tablePos < 0)
        return -1;
    std::vector<unsigned char> bytes(4 * static_cast<std::size_t>(nTokens), 0x20); // placeholder, patched below
    AppendFileSection(bytes, *m_pFileTable);
    if (!Write(stream, bytes))
        return -1;

    // Token records follow one another, so each offset is counted, not asked of the stream.
    std::uint64_t position = static_cast<std::uint64_t>(tablePos) + bytes.size();
    std::vector<unsigned char> offsets;
    offsets.reserve(4 * static_cast<std::size_t>(nTokens));
    for (std::int16_t k = 0; k < nTokens; ++k) {
        ShowProgress("Saving... %d%% completed!", k, nTokens);
        if (position > 0xFFFFFFFFu)
            return -1; // an offset the table cannot hold
        PutU32(offsets, static_cast<std::uint32_t>(position));
        bytes.clear();
        AppendTokenRecord(bytes, *GetToken(k));
        if (!Write(stream, bytes))
            return -1;
        position += bytes.size();
    }

    if (nTokens > 0) {
        if (std::fseek(stream, tablePos, SEEK_SET) != 0 || !Write(stream, offsets))
            return -1;
        // Leave the stream at the end, where a caller would expect it.
        if (std::fseek(stream, 0, SEEK_END) != 0)
            return -1;
    }
    return tablePos;
}

bool CXRefDatabase::SaveToPath(const char* path, std::string* error, const CFileLock* held)
{
    return SaveFileSafely(path, [this](std::FILE* stream) { return Save(stream) >= 0; }, error, held);
}

bool CXRefDatabase::Load(std::FILE* stream, std::vector<std::string>* newerOut)
{
    CProgressScope progress;
    Reader in(stream);
    // Told only once the whole file has proved sound, all in one box.
    std::vector<std::string> newer;
    try {
        // A file too short for the header is no database: it fails the header check.
        char header[HEADER_TEXT.size()];
        std::size_t got = std::fread(header, 1, sizeof header, stream);
        in.ThrowIfReadError();
        if (std::string_view(header, got) != HEADER_TEXT) {
            ShowMessage(HEADER_FAILURE);
            return false;
        }
        in.Seek(GAP_END);
        if (!in.Matches(TOKEN_TABLE_SIGNATURE, 4)) {
            ShowMessage("Fail Token Collection Signature!");
            return false;
        }
        const std::int16_t nTokens = in.Count("tokens");
        SetCapacity(nTokens);
        in.Block(nTokens); // the token offset table: records follow in order, so it is not needed

        if (!in.Matches(FILE_SECTION_SIGNATURE, 4)) {
            ShowMessage("Fail FileName Signature!");
            return false;
        }
        const std::int16_t nFiles = in.Count("files");
        m_pFileTable->SetCapacity(nFiles);
        for (std::int16_t f = 0; f < nFiles; ++f) {
            const std::string& path = in.Name();
            auto timeStamp = static_cast<std::int32_t>(in.U32());
            auto file = std::make_unique<CSourceFile>(path.c_str(), timeStamp);
            CSourceFile* entry = file.get();
            m_pFileTable->InsertAt(f, reinterpret_cast<Slot>(file.release()));
            if (entry->IsNewerOnDisk())
                newer.push_back(NewerFileMessage(entry->GetPath()));
            in.Values(entry->GetLineStarts(), in.Count("line starts in one file"));
        }
        m_nFiles = m_pFileTable->GetCount();

        for (std::int16_t k = 0; k < nTokens; ++k) {
            auto token = std::make_unique<CToken>(nullptr, 0);
            if (!in.Matches(&TOKEN_SIGNATURE, 1)) {
                ShowMessage("Fail Token Signature!");
                return false;
            }
            const std::string& text = in.Name();
            if (k > 0 && CompareNames(GetToken(k - 1)->GetName(), text.c_str()) >= 0)
                throw DamagedFile{"The tokens in the database file are not in increasing order."};
            token->SetName(text.c_str(), text.size());
            if (!in.Matches(&REF_LIST_SIGNATURE, 1)) {
                ShowMessage("Fail Token Signature!");
                return false;
            }
            in.Values(token->m_refs, in.Count("references of one token"));
            for (std::int16_t j = 0; j < token->GetRefCount(); ++j)
                if (token->Refs().GetFileIndex(j) >= nFiles)
                    throw DamagedFile{"A reference in the database file names a file that is not in it."};
            if (InsertToken(k, token.get())) // room for nTokens was made above
                token.release();
            ShowProgress("Retrieving... %d%% completed!", k, nTokens);
        }
        if (newerOut)
            *newerOut = std::move(newer);
        else
            ShowMessages(std::move(newer));
        return true;
    } catch (const DamagedFile& damage) {
        ShowMessage(damage.message);
        return false;
    }
}
