// A large database's segments on arbitrary bytes: each input is a segment
// of a fixed base (its file map from the first bytes, the scans database
// from the rest, resealed as a hostile file would be, and the segment listed
// once or twice by a manifest with the right checksums), so that the checks
// behind the checksums are reached: a map that keeps a file twice, names one
// that is not there, uses a scan twice or never; with the first byte's bit
// 5, a segment of version 2 whose table of dropped references (up to 7
// entries) follows the map: a count larger than the name has, a name out of
// range, a table out of order. A refused database is fine; an opened one
// must read in every place (fuzz/LargeRead.h).
#include "fuzz/FuzzCheck.h"
#include "fuzz/LargeRead.h"
#include "store/CLargeWriter.h"
#include "store/LargeFormat.h"
#include "store/LargeParts.h"
#include "store/LargeReseal.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

using namespace large_format;

namespace {

std::string g_base; ///< the base's path

/// A base of three files and a few names, some with kinds and scopes.
void WriteBase()
{
    char dir[] = "/tmp/tessaly-fuzz-parts-XXXXXX";
    FUZZ_CHECK(::mkdtemp(dir) != nullptr);
    static std::string s_dir = dir;
    std::atexit([] { std::filesystem::remove_all(s_dir); });
    g_base = s_dir + "/base.vxr";
    CLargeWriter writer;
    const std::uint32_t starts[] = {10, 20, 30};
    for (const char* path : {"/a.c", "/b.h", "/c.c"})
        writer.AddFile(path, 40, 1, starts, 3);
    const CRefEntry alpha[] = {{0, 1}, {1, 2, REF_DEFINITION, 1}, {2, 0}};
    const CRefEntry beta[] = {{0, 3, REF_USE, 12, 0}, {2, 2}};
    FUZZ_CHECK(writer.AddName("alpha", alpha, 3));
    FUZZ_CHECK(writer.AddName("beta", beta, 2));
    writer.AddInclude(0, 0, "b.h", 1);
    FUZZ_CHECK(writer.Save(g_base.c_str()));
}

void Put(std::string& bytes, std::size_t at, std::uint64_t v, int size)
{
    for (int i = 0; i < size; ++i)
        bytes[at + i] = static_cast<char>(v >> (8 * i));
}

/// The segment file: header, map of count entries, for version 2 the table
/// of dropped references (entries of 8 bytes) at an 8-byte boundary, then
/// the scans.
std::string Segment(const std::string& map, const std::string& scans, std::uint32_t count, int version,
                    const std::string& table)
{
    const std::size_t at = (64 + 4 * std::size_t{count} + 7) & ~std::size_t{7};
    const std::size_t offset = at + (version >= 2 ? table.size() : 0);
    std::string bytes(offset, '\0');
    bytes.replace(0, 16, "Tessaly Segm\r\n\x1A\n", 16);
    Put(bytes, 16, version, 2);
    Put(bytes, 20, count, 4);
    Put(bytes, 24, offset, 8);
    Put(bytes, 32, scans.size(), 8);
    if (version >= 2) {
        Put(bytes, 40, at, 8);
        Put(bytes, 48, table.size() / 8, 4);
        bytes.replace(at, table.size(), table);
    }
    bytes.replace(64, map.size(), map);
    return bytes + scans;
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    FUZZ_CHECK(f != nullptr);
    FUZZ_CHECK(std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size());
    FUZZ_CHECK(std::fclose(f) == 0);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    WriteBase();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const std::uint32_t count = data[0] & 0x0F;
    const int listed = data[0] & 0x10 ? 2 : 1;
    if (size < 1 + 4 * std::size_t{count})
        return 0;
    const int version = data[0] & 0x20 ? 2 : 1;
    const std::string map(reinterpret_cast<const char*>(data) + 1, 4 * count);
    std::size_t at = 1 + 4 * std::size_t{count};
    std::string table;
    if (version >= 2) {
        if (size < at + 1 || size < at + 1 + 8 * std::size_t{data[at] & 0x07u})
            return 0;
        table.assign(reinterpret_cast<const char*>(data) + at + 1, 8 * std::size_t{data[at] & 0x07u});
        at += 1 + table.size();
    }
    std::string scans(reinterpret_cast<const char*>(data) + at, size - at);
    ResealLargeDatabase(scans);
    const std::string segment = Segment(map, scans, count, version, table);

    const std::string folder = LargePartsFolder(g_base);
    std::filesystem::create_directories(folder);
    std::string base;
    {
        std::FILE* f = std::fopen(g_base.c_str(), "rb");
        FUZZ_CHECK(f != nullptr);
        char head[40];
        FUZZ_CHECK(std::fread(head, 1, 40, f) == 40);
        std::fclose(f);
        base.assign(head, 40);
    }
    std::string manifest(64 + 32 * listed, '\0');
    manifest.replace(0, 16, "Tessaly List\r\n\x1A\n", 16);
    Put(manifest, 16, 1, 2);
    Put(manifest, 20, listed, 4);
    Put(manifest, 24, std::filesystem::file_size(g_base), 8);
    manifest.replace(32, 8, base.substr(32, 8));
    for (int s = 0; s < listed; ++s) {
        char name[32];
        std::snprintf(name, sizeof name, "/%016x.seg", s + 1);
        WriteFile(folder + name, segment);
        Put(manifest, 64 + 32 * s, s + 1, 8);
        Put(manifest, 64 + 32 * s + 8, segment.size(), 8);
        Put(manifest, 64 + 32 * s + 16, XXH3_64bits(segment.data(), segment.size()), 8);
    }
    Put(manifest, 40, XXH3_64bits(manifest.data(), manifest.size()), 8);
    WriteFile(folder + "/parts", manifest);

    std::string error;
    std::unique_ptr<CLargeParts> parts = CLargeParts::Open(g_base, error, CLargeDatabase::Scope::FileTable);
    if (parts) {
        const CLargeFileTable table = parts->FileTable();
        for (std::uint32_t f = 0; f < table.GetSourceFileCount(); ++f)
            FUZZ_CHECK(table.GetFilePath(f).size() < 1u << 20);
    } else {
        FUZZ_CHECK(!error.empty());
    }
    const std::unique_ptr<CLargeReader> db = OpenLargeDatabase(g_base, error);
    if (db) {
        // The view merged on the fly and the merge in memory (which counts
        // in the base itself) are built from the same parts.
        std::string why;
        FUZZ_CHECK(db->Whole(why) != nullptr || !why.empty());
    }
    if (db)
        fuzz::ReadEverything(*db);
    else
        FUZZ_CHECK(!error.empty());
    return 0;
}
