// The large database's reader on arbitrary bytes, twice: as they are, and
// with their checksums made right (as a hostile file would have them), so
// that the checks behind the checksums are reached. A refused file is fine;
// an opened one must read in every place without leaving its sections
// (the sanitizers watch), its counts held by its bytes, with names in
// strictly increasing order and every reference naming one of its files.
// The resealed bytes are read a third time from a file with a record signed
// for them (a key that got out): the reader takes the record's word for the
// checksums and checks each record as it reads it; whatever it refuses, it
// reads nothing outside the file, and what it does not refuse holds.
#include "fuzz/FuzzCheck.h"
#include "fuzz/LargeRead.h"
#include "fuzz/ScratchFile.h"
#include "store/CLargeDatabase.h"
#include "store/LargeCheckRecord.h"
#include "store/LargeReseal.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>

namespace {

void Open(const std::string& bytes)
{
    std::string error;
    auto db = CLargeDatabase::FromMemory(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), error);
    if (!db) {
        FUZZ_CHECK(!error.empty());
        return;
    }
    // Every count is held by bytes of its own, so that nothing made of the
    // counts outgrows the file: together they are at most its size.
    std::uint64_t held = 0;
    for (std::uint32_t f = 0; f < db->GetSourceFileCount(); ++f)
        held += db->GetLineStartCount(f);
    for (std::uint32_t i = 0; i < db->GetNameCount(); ++i)
        held += db->GetNameRefCount(i);
    FUZZ_CHECK(held <= bytes.size());
    fuzz::ReadEverything(*db);
}

void OpenOnRecord(const std::string& bytes)
{
    if (bytes.size() < large_format::HEADER_SIZE)
        return;
    scratch::Write(bytes);
    struct stat st {};
    FUZZ_CHECK(::stat(scratch::g_path, &st) == 0);
    CCheckedFile file = CCheckedFile::Of(st, large_format::GetU64(reinterpret_cast<const unsigned char*>(bytes.data()) + 32));
    file.settled = true; // nothing else writes the scratch file: no waiting for the clock's tick
    RecordSoundParts(scratch::g_path, file, CLargeDatabase::PART_ALL);
    std::string error;
    auto db = CLargeDatabase::Open(scratch::g_path, error, CLargeDatabase::Scope::Touched);
    if (!db || !db->Touch(CLargeDatabase::PART_ALL, error))
        return;
    fuzz::ReadEverything(*db, false);
    if (db->Touch(0, error)) // nothing refused as it was read: everything holds
        fuzz::ReadEverything(*db);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    scratch::Create("large-load");
    // The records go to a folder of the run's own, removed at exit.
    static char cache[] = "/tmp/tessaly-fuzz-cache-XXXXXX";
    FUZZ_CHECK(::mkdtemp(cache) != nullptr);
    ::setenv("XDG_CACHE_HOME", cache, 1);
    std::atexit([] { std::filesystem::remove_all(cache); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string bytes(reinterpret_cast<const char*>(data), size);
    Open(bytes);
    ResealLargeDatabase(bytes);
    Open(bytes);
    OpenOnRecord(bytes);
    return 0;
}
