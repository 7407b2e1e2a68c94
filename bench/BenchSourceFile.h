// Source files of a given size written for the viewer's benchmarks, with the
// line starts a scan would record (at most the store's limit); each file is
// written once per process and removed at exit.
#pragma once

#include "store/CSourceFile.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <unistd.h>

namespace benchutil {

struct BenchFile {
    ~BenchFile()
    {
        if (!path.empty())
            std::filesystem::remove(path);
    }
    std::string path;
    std::unique_ptr<CSourceFile> file;
    std::int32_t lines = 0;
};

/// A file of about bytes bytes of lines printed by lineFormat (one %d: the line number).
inline const BenchFile& FileOfSize(std::size_t bytes, const char* lineFormat)
{
    static std::map<std::pair<std::size_t, std::string>, BenchFile> files;
    BenchFile& f = files[{bytes, lineFormat}];
    if (f.file)
        return f;
    f.path = (std::filesystem::temp_directory_path()
              / ("tessaly_bench_" + std::to_string(getpid()) + "_" + std::to_string(files.size()) + ".c")).string();
    std::ofstream out(f.path, std::ios::binary);
    f.file = std::make_unique<CSourceFile>(f.path.c_str(), 1);
    std::size_t offset = 0;
    char line[128];
    while (offset < bytes) {
        int n = std::snprintf(line, sizeof line, lineFormat, f.lines);
        out.write(line, n);
        offset += static_cast<std::size_t>(n);
        f.file->RecordLineStart(static_cast<std::uint32_t>(f.lines++), static_cast<std::uint32_t>(offset));
    }
    return f;
}

} // namespace benchutil
