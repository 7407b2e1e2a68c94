// The database loader on arbitrary bytes. A refused file is fine (it must only
// fail cleanly, which the sanitizers watch). A loaded database must be sorted
// strictly by byte order, every reference must name one of its files, and
// saving it must give a file that loads to the same content and saves to the
// same bytes again.
#include "fuzz/FuzzCheck.h"
#include "platform/core/MessageBox.h"
#include "reliability/DatabaseDiff.h"
#include "store/CXRefDatabase.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

// One scratch file per process, rewritten for every input.
std::FILE* Scratch(int which)
{
    static std::FILE* files[2] = {std::tmpfile(), std::tmpfile()};
    FUZZ_CHECK(files[which] != nullptr);
    return files[which];
}

std::FILE* Rewrite(int which, const void* data, std::size_t size)
{
    std::FILE* f = Scratch(which);
    std::rewind(f);
    FUZZ_CHECK(::ftruncate(fileno(f), 0) == 0);
    if (size)
        FUZZ_CHECK(std::fwrite(data, 1, size, f) == size);
    FUZZ_CHECK(std::fflush(f) == 0);
    std::rewind(f);
    return f;
}

std::string SaveToBytes(CXRefDatabase& db)
{
    std::FILE* f = Rewrite(1, nullptr, 0);
    FUZZ_CHECK(db.Save(f) == 56);
    FUZZ_CHECK(std::fflush(f) == 0);
    FUZZ_CHECK(std::fseek(f, 0, SEEK_END) == 0);
    long size = std::ftell(f);
    FUZZ_CHECK(size >= 0);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    std::rewind(f);
    FUZZ_CHECK(std::fread(bytes.data(), 1, bytes.size(), f) == bytes.size());
    return bytes;
}

void CheckLoaded(CXRefDatabase& db)
{
    FUZZ_CHECK(db.checkInvariants());
    const std::int16_t files = db.GetFileCount();
    FUZZ_CHECK(files == db.GetFileTable()->GetCount());
    for (std::int16_t i = 0; i < db.GetCount(); ++i) {
        const CToken* token = db.GetToken(i);
        FUZZ_CHECK(token && token->GetName());
        if (i > 0)
            FUZZ_CHECK(CompareNames(db.GetToken(i - 1)->GetName(), token->GetName()) < 0);
        for (std::int16_t j = 0; j < token->GetRefCount(); ++j)
            FUZZ_CHECK(token->Refs().GetFileIndex(j) < files);
    }
    FUZZ_CHECK(db.GetHistory().GetCount() == 0);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SetMessageSink([](const MessageRequest&) {}); // the loader's messages are expected
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CXRefDatabase loaded;
    if (!loaded.Load(Rewrite(0, data, size)))
        return 0;
    CheckLoaded(loaded);

    const std::string saved = SaveToBytes(loaded);
    CXRefDatabase reloaded;
    FUZZ_CHECK(reloaded.Load(Rewrite(0, saved.data(), saved.size())));
    CheckLoaded(reloaded);
    FUZZ_CHECK(reliability::DatabaseDiff(loaded, reloaded).empty());
    FUZZ_CHECK(SaveToBytes(reloaded) == saved);
    return 0;
}
