/*
 * Indexes paths by base name, so Resolve compares only files sharing the include's last component.
 */
#include "store/CIncludeResolver.h"

#include "store/CBrowsableDatabase.h"

#include <algorithm>

CIncludeResolver::CIncludeResolver(const std::vector<std::string_view>& paths) : m_paths(paths)
{
    m_byBaseName.reserve(paths.size());
    // Without a '/', npos + 1 wraps to 0 and the whole path is the key.
    for (std::uint32_t f = 0; f < paths.size(); ++f)
        m_byBaseName.emplace(paths[f].substr(paths[f].rfind('/') + 1), f);
}

std::uint32_t CIncludeResolver::Resolve(std::string_view included) const
{
    std::uint32_t resolved = NO_POSITION;
    auto [first, last] = m_byBaseName.equal_range(included.substr(included.rfind('/') + 1));
    for (auto it = first; it != last; ++it) {
        std::string_view path = m_paths[it->second];
        // For "sub/b.h", "x/sub/b.h" matches but "xsub/b.h" does not.
        if (path.size() > included.size() && path.ends_with(included)
            && path[path.size() - included.size() - 1] == '/')
            resolved = std::min(resolved, it->second);
    }
    return resolved;
}
