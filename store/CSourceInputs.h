// What a large database was built from, as vxr index was given it: files and
// folders in order (a folder stands for its source files, in path order),
// the file types a folder gives, and whether Git's ignore rules leave files
// out. A refresh lists the folders again, so that it finds files added to
// them and drops files removed from them.
#pragma once

#include <string>
#include <vector>

struct CSourceInputs {
    struct Input {
        bool folder = false;
        std::string path; ///< absolute
        bool operator==(const Input&) const = default;
    };
    std::vector<Input> inputs;      ///< empty: the database's files are its inputs
    std::vector<std::string> types; ///< shell patterns ("*.c") a folder gives
    bool gitRules = true;           ///< inside a Git work tree, what Git ignores is left out
    bool headersCpp = false;        ///< .h files were read as C++ (vxr index --headers-cpp)

    /// Whether any input is a folder: only then is the list worth keeping,
    /// since otherwise it repeats the file table.
    bool HasFolders() const
    {
        for (const Input& input : inputs)
            if (input.folder)
                return true;
        return false;
    }
    bool operator==(const CSourceInputs&) const = default;
};
