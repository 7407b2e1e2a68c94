// What a reader saw of files on disk, to tell later whether another program
// replaced, removed, created or wrote any of them since.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct stat;

/// A file as stat saw it: which file (device and inode), its size and its
/// modification time to the nanosecond; or that there was none.
struct FileIdentity {
    bool present = false;
    unsigned long long dev = 0, ino = 0;
    long long size = 0, mtimeSec = 0, mtimeNsec = 0;

    static FileIdentity Of(const struct stat& st);
    /// Of what is at path now (absent when stat fails).
    static FileIdentity Of(const std::string& path);
    bool operator==(const FileIdentity&) const = default;
};

/// Files and what each was when read (a database may be several: a base
/// and the list of its segments).
class CDiskSnapshot {
public:
    void Add(std::string path, const FileIdentity& seen) { m_files.emplace_back(std::move(path), seen); }
    /// Whether any file is not what was seen: replaced, removed, created,
    /// or changed in size or modification time. False when empty.
    bool Changed() const;

private:
    std::vector<std::pair<std::string, FileIdentity>> m_files;
};
