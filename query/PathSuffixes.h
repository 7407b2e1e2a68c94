// Where files of the same base name are: the kernel alone has hundreds of
// core.c, main.c and init.c, and a row that says "core.c : 123" must also
// say which. For each file the shortest run of its last folders that no
// other file of that base name ends in.
#pragma once

#include <string>
#include <string_view>
#include <vector>

/// For each of paths, the folders that tell it apart from every other path
/// with the same base name: "sched/" for "/src/kernel/sched/core.c" beside
/// "/src/mm/core.c"; the whole folder when no shorter run does ("/b/" for
/// "/b/core.c" beside "/a/b/core.c"); empty for a base name no other path has.
std::vector<std::string> DistinguishingFolders(const std::vector<std::string_view>& paths);
