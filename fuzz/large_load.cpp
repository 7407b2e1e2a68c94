// The large database's reader on arbitrary bytes, twice: as they are, and
// with their checksums made right (as a hostile file would have them), so
// that the checks behind the checksums are reached. A refused file is fine;
// an opened one must read in every place without leaving its sections
// (the sanitizers watch), its counts held by its bytes, with names in
// strictly increasing order and every reference naming one of its files.
#include "fuzz/FuzzCheck.h"
#include "fuzz/LargeRead.h"
#include "store/CLargeDatabase.h"
#include "store/LargeReseal.h"

#include <cstddef>
#include <cstdint>
#include <string>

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string bytes(reinterpret_cast<const char*>(data), size);
    Open(bytes);
    ResealLargeDatabase(bytes);
    Open(bytes);
    return 0;
}
