/*
 * Groups the paths by base name, then for each path in a group of two or more lengthens its suffix
 * one folder at a time until no differing namesake ends in it. Each path is compared with its
 * whole group, so the cost grows with the square of a group's size.
 */
#include "query/PathSuffixes.h"

#include <unordered_map>

namespace {

std::string_view BaseName(std::string_view path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

/// Where the suffix of path holding its last k folders (and the base name)
/// begins; 0 when the path has no more than k folders.
std::size_t SuffixStart(std::string_view path, int k)
{
    std::size_t at = path.rfind('/');
    for (int i = 0; i < k; ++i) {
        // At 0 there is nothing further left, and at - 1 would wrap round and search the whole
        // path again.
        if (at == std::string_view::npos || at == 0)
            return 0;
        at = path.rfind('/', at - 1);
    }
    return at == std::string_view::npos ? 0 : at + 1;
}

/// Whether other ends in suffix at a folder boundary (or is it).
bool EndsWithFolders(std::string_view other, std::string_view suffix)
{
    if (other.size() < suffix.size() || other.substr(other.size() - suffix.size()) != suffix)
        return false;
    // The boundary keeps "b/core.c" from matching "/ab/core.c".
    return other.size() == suffix.size() || suffix.front() == '/' || other[other.size() - suffix.size() - 1] == '/';
}

std::string FoldersTellingApart(std::string_view path, const std::vector<std::string_view>& namesakes)
{
    const std::size_t base = path.size() - BaseName(path).size();
    // Ends because start reaches 0: "/b/core.c" beside "/a/b/core.c" fails with "b/core.c", then k
    // = 2 gives the whole path and "/b/" is returned.
    for (int k = 1;; ++k) {
        const std::size_t start = SuffixStart(path, k);
        const std::string_view suffix = path.substr(start);
        // Repeats of the same path are not compared, so they get equal folders.
        bool unique = true;
        for (std::string_view other : namesakes)
            if (other != path && EndsWithFolders(other, suffix)) {
                unique = false;
                break;
            }
        if (unique || start == 0)
            return std::string(path.substr(start, base - start));
    }
}

} // namespace

std::vector<std::string> DistinguishingFolders(const std::vector<std::string_view>& paths)
{
    std::unordered_map<std::string_view, std::vector<std::string_view>> byName;
    for (std::string_view path : paths)
        byName[BaseName(path)].push_back(path);
    std::vector<std::string> folders(paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const std::vector<std::string_view>& namesakes = byName[BaseName(paths[i])];
        if (namesakes.size() > 1)
            folders[i] = FoldersTellingApart(paths[i], namesakes);
    }
    return folders;
}
