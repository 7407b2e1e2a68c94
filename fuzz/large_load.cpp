// The large database's reader on arbitrary bytes, twice: as they are, and
// with their checksums made right (as a hostile file would have them), so
// that the checks behind the checksums are reached. A refused file is fine;
// an opened one must read in every place without leaving its sections
// (the sanitizers watch), with names in strictly increasing order and every
// reference naming one of its files.
#include "fuzz/FuzzCheck.h"
#include "store/CLargeDatabase.h"
#include "store/LargeReseal.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

void ReadEverything(const CLargeDatabase& db)
{
    const std::uint32_t files = db.GetSourceFileCount();
    for (std::uint32_t f = 0; f < files; ++f) {
        FUZZ_CHECK(db.GetFilePath(f).data()[db.GetFilePath(f).size()] == '\0');
        db.GetFileBaseName(f);
        for (std::uint32_t i = 0; i < db.GetLineStartCount(f); ++i)
            db.GetLineStart(f, i);
    }
    std::vector<CRefEntry> refs;
    char line[100];
    for (std::uint32_t i = 0; i < db.GetNameCount(); ++i) {
        if (i > 0)
            FUZZ_CHECK(db.GetNameAt(i - 1) < db.GetNameAt(i));
        FUZZ_CHECK(db.LowerBound(db.GetNameAt(i)) == i);
        db.FormatNameLine(i, line, 79);
        const std::uint32_t count = db.GetNameRefCount(i);
        refs.resize(count);
        db.GetRefs(i, 0, count, refs.data());
        for (std::uint32_t k = 0; k < count; ++k) {
            FUZZ_CHECK(refs[k].file < files);
            FUZZ_CHECK(refs[k].scope == NO_POSITION || refs[k].scope < db.GetNameCount());
            if (k % 37 == 0)
                FUZZ_CHECK(db.GetRef(i, k) == refs[k]); // random access agrees with the run
        }
        if (count)
            db.FormatRefLine(refs[count - 1], line, 80);
    }
}

void Open(const std::string& bytes)
{
    std::string error;
    auto db = CLargeDatabase::FromMemory(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), error);
    if (!db) {
        FUZZ_CHECK(!error.empty());
        return;
    }
    ReadEverything(*db);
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
