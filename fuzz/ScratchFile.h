// The one file a fuzz target writes each input to, for code that reads files
// by path (the scanner, the line cache). Made at start-up in memory where the
// system offers it (rewriting a file on disk for every input is slow) and
// removed at exit.
#pragma once

#include "fuzz/FuzzCheck.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <unistd.h>

namespace scratch {

inline char g_path[64]; ///< NUL-terminated; a plain array, so it outlives the atexit handler

/// Creates the file; call from LLVMFuzzerInitialize.
inline void Create(const char* name)
{
    int fd = -1;
    for (const char* dir : {"/dev/shm", "/tmp"}) {
        std::snprintf(g_path, sizeof g_path, "%s/tessaly-fuzz-%s-XXXXXX", dir, name);
        if ((fd = ::mkstemp(g_path)) >= 0)
            break;
    }
    FUZZ_CHECK(fd >= 0);
    ::close(fd);
    std::atexit([] { ::unlink(g_path); });
}

/// Replaces the file's content by bytes.
inline void Write(std::string_view bytes)
{
    std::FILE* f = std::fopen(g_path, "wb");
    FUZZ_CHECK(f != nullptr);
    FUZZ_CHECK(std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size());
    FUZZ_CHECK(std::fclose(f) == 0);
}

} // namespace scratch
