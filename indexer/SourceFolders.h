// The source files of whole folders: what vxr index and the Add Folder
// button take from a directory. Inside a Git work tree, what Git ignores
// (.gitignore, .git/info/exclude, the global excludes file) is left out, as
// libgit2 reads those rules; outside one, hidden folders are skipped.
#pragma once

#include <string>
#include <vector>

/// The C and C++ file types a folder is searched for unless others are given.
const std::vector<std::string>& DefaultSourceTypes();

/// How a name is matched against the types: exactly (vxr index), or
/// without regard to case, as the Add Files dialog lists a directory.
enum class NameCase { Exact, Ignored };

/// Appends to files every regular file below dir (recursive, symbolic links
/// to folders not followed) whose name matches one of types (shell
/// patterns: "*.c"), in path order (byte order of the names within each
/// folder, a folder's files before its subfolders). False, with error
/// naming the folder and the reason, when dir or a folder below it cannot
/// be read. Without gitRules, a work tree is walked as any other folder. A
/// work tree that Git would not trust (another user's, not named by
/// safe.directory) is walked as any other folder too, and note (when given)
/// says why its rules were not read; note is empty otherwise.
bool ListSourceFiles(const std::string& dir, const std::vector<std::string>& types, std::vector<std::string>& files,
                     std::string* error = nullptr, NameCase nameCase = NameCase::Exact, bool gitRules = true,
                     std::string* note = nullptr);
