// Which file of a database an include directive names: the first file (by
// position) whose path ends with the included name at a '/'. Paths must
// outlive the resolver.
#pragma once

#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

class CIncludeResolver {
public:
    explicit CIncludeResolver(const std::vector<std::string_view>& paths);
    /// The position of the file included as name, or NO_POSITION.
    std::uint32_t Resolve(std::string_view name) const;

private:
    const std::vector<std::string_view>& m_paths;
    std::unordered_multimap<std::string_view, std::uint32_t> m_byBaseName;
};
