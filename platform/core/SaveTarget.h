// The file a save really writes: the path given, with symbolic links in its
// last component followed, split into the directory that receives the new
// file and the name it gets there. A save through a link writes the link's
// target and leaves the link as it is.
#pragma once

#include <string>

struct SaveTarget {
    std::string path; ///< the file written (no symbolic link as its last component)
    std::string dir;  ///< the directory holding it ("." for a bare name)
    std::string name; ///< its name in dir
};

/// Follows the symbolic links that path's last component names (a link to a
/// file that does not exist yet resolves to that file). False with errno set
/// (ELOOP after 40 links, or what lstat or readlink said).
bool ResolveSaveTarget(const std::string& path, SaveTarget& target);

/// "Cannot save "PATH": REASON", the one form every save failure is told in.
std::string SaveErrorText(const std::string& path, const std::string& reason);
/// The same with strerror(error) as the reason.
std::string SaveErrorText(const std::string& path, int error);

/// Empty for a regular file; otherwise what it is ("a FIFO", "a directory").
std::string NonRegularKind(unsigned mode);
