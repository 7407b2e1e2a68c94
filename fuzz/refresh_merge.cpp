// The refresh's merge with a hostile old database: arbitrary bytes (as they
// are, and with their checksums made right) opened as the old database, and
// merged, as a refresh does, with a small fresh scan, keeping the old files
// the first input byte chooses. What passes the refresh's own check of the
// old references must merge into a database that opens, whose every
// reference reads whole and names one of its files: a refresh never writes a
// database that the commands refuse afterwards.
#include "fuzz/FuzzCheck.h"
#include "store/CLargeDatabase.h"
#include "store/CLargeWriter.h"
#include "store/LargeMerge.h"
#include "store/LargeReseal.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

/// writer's file, in memory; empty when it cannot be written (a section past 32 bits).
std::string Bytes(const CLargeWriter& writer)
{
    char* data = nullptr;
    std::size_t size = 0;
    std::FILE* stream = ::open_memstream(&data, &size);
    FUZZ_CHECK(stream != nullptr);
    const bool written = writer.Write(stream);
    std::fclose(stream);
    std::string bytes = written ? std::string(data, size) : std::string();
    std::free(data);
    return bytes;
}

/// The fresh scan: one file, a name of its own and one the old database may hold.
const CLargeDatabase& Scans()
{
    static const std::string bytes = [] {
        CLargeWriter writer;
        const std::uint32_t starts[] = {8};
        writer.AddFile("/fuzz/new.c", 16, 1, starts, 1);
        CRefEntry def;
        def.kind = REF_DEFINITION;
        const CRefEntry use{0, 1};
        FUZZ_CHECK(writer.AddName("main", &def, 1));
        FUZZ_CHECK(writer.AddName("x", &use, 1));
        return Bytes(writer);
    }();
    static std::string error;
    static const std::unique_ptr<CLargeDatabase> db =
        CLargeDatabase::FromMemory(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), error);
    FUZZ_CHECK(db != nullptr);
    return *db;
}

void Merge(const std::string& bytes, std::uint8_t keep)
{
    std::string error;
    auto old = CLargeDatabase::FromMemory(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), error);
    if (!old || !old->CheckReferences(error)) // what the refresh refuses before it merges
        return;
    for (std::uint32_t f = 0; f < old->GetSourceFileCount(); ++f)
        if (old->GetFilePath(f) == "/fuzz/new.c")
            return; // a refresh scans a file of the old database as that file, never as a new one

    // The old files chosen by the bits of keep, in order, and the scanned file
    // among them where the top bits say.
    std::vector<CMergedFile> files;
    const std::uint32_t at = keep >> 5;
    for (std::uint32_t f = 0; f < old->GetSourceFileCount(); ++f) {
        if (files.size() == at)
            files.push_back({true, 0});
        if (keep & (1u << (f % 5)))
            files.push_back({false, f});
    }
    if (files.size() <= at)
        files.push_back({true, 0});
    CLargeWriter writer;
    MergeLargeDatabases(*old, Scans(), files, writer, 1);
    const std::string merged = Bytes(writer);
    if (merged.empty())
        return;
    auto result = CLargeDatabase::FromMemory(reinterpret_cast<const unsigned char*>(merged.data()), merged.size(), error);
    FUZZ_CHECK(result != nullptr);
    FUZZ_CHECK(result->GetSourceFileCount() == files.size());
    FUZZ_CHECK(result->CheckReferences(error));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    Merge(bytes, data[0]);
    ResealLargeDatabase(bytes);
    Merge(bytes, data[0]);
    return 0;
}
