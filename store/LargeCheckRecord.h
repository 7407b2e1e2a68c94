// What a reader remembers of a large database file it found sound, so that
// the next reader of the same unchanged file need not read all of it again
// to hash it: the file's identity (device, inode, size, modification and
// change times to the nanosecond, and the checksum of its header and section
// table) and which parts of it (CLargeDatabase::Part) had every checksum
// right and every record sound. One small file a database path, under
// $XDG_CACHE_HOME/tessaly/checked/ (or ~/.cache/...), named by a hash of the
// path made absolute and replaced by rename.
//
// Any write to the file changes its change time, and a replacement its
// inode, so a record of the file as it was no longer matches it. A record
// of a file changed in the clock tick it was looked at is not written: a
// second change in that tick would keep the same times. A record is signed
// with a key of this user's (kept beside the records): one that is not
// exactly ours (not a private regular file of this user, of another size,
// its signature wrong) is ignored, so a planted or edited record cannot
// vouch for a damaged file. A record only ever saves the hashing of
// sections: what keeps a reader within the file (its records' bounds) is
// checked whatever a record says.
#pragma once

#include <cstdint>
#include <string>

struct stat;

/// A database file as one stat and its header showed it.
struct CCheckedFile {
    std::uint64_t dev = 0, ino = 0, size = 0;
    std::int64_t mtimeNs = 0, ctimeNs = 0;
    std::uint64_t headerHash = 0; ///< the header's checksum field
    /// Whether the clock had moved past the change time when stat looked:
    /// only then does a later change show in the times.
    bool settled = false;

    /// What st (just taken) says, with the header's checksum.
    static CCheckedFile Of(const struct stat& st, std::uint64_t headerHash);
    bool SameFile(const CCheckedFile& other) const;
};

/// The parts recorded sound for the database at path when it is still
/// file; 0 without a record that matches it.
unsigned RecordedSoundParts(const std::string& path, const CCheckedFile& file);

/// Records parts of the database at path, seen as file, as sound. Nothing
/// is written when file was not settled or the cache cannot be written (it
/// is only a cache: the next reader hashes again).
void RecordSoundParts(const std::string& path, const CCheckedFile& file, unsigned parts);

/// Records parts of the large database this process has just written whole
/// at path as sound, once the clock has passed the file's change time (a
/// tick at most): the first query after an index need not hash it. Nothing
/// when the file is not a large database or changes meanwhile.
void RecordWrittenDatabase(const std::string& path, unsigned parts);

/// The record's path for the database at path ("" when there is no cache
/// folder or the path cannot be made absolute).
std::string CheckRecordPath(const std::string& path);
