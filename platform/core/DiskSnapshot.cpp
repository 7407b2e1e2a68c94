/*
 * Reduces stat results to comparable identities and stats each recorded path again; a failed stat
 * equals only an entry that was absent when recorded.
 */
#include "platform/core/DiskSnapshot.h"

#include <sys/stat.h>

FileIdentity FileIdentity::Of(const struct stat& st)
{
    return {true, st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
}

FileIdentity FileIdentity::Of(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? Of(st) : FileIdentity{};
}

bool CDiskSnapshot::Changed() const
{
    for (const auto& [path, seen] : m_files)
        if (!(FileIdentity::Of(path) == seen))
            return true;
    return false;
}
