// What readers ask of a large database, whichever form it takes: one file
// mapped (CLargeDatabase), or a base and its segments read merged on the fly
// (CMergedLargeDatabase). Beyond the browsing interface: the parts checked
// as they are touched, the include directives, what it was built from, and
// whether the files it was read from changed since.
#pragma once

#include "platform/core/DiskSnapshot.h"
#include "store/CBrowsableDatabase.h"
#include "store/CSourceInputs.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class CLargeDatabase;

class CLargeReader : public CBrowsableDatabase {
public:
    /// The parts of a database, checked one by one.
    enum Part : unsigned {
        PART_FILES = 1,    ///< files and their paths
        PART_LINES = 2,    ///< the files' line starts (with the files)
        PART_NAMES = 4,    ///< names and their texts
        PART_REFS = 8,     ///< the names' references (with the names)
        PART_INCLUDES = 16, ///< include directives and their texts
        PART_ALL = 31,
    };

    /// Checks the parts (a Part mask) not checked yet; thread-safe. False at
    /// the first damage, with error saying what it is in one sentence; the
    /// damaged part stays refused. Only what a touched part holds may be read.
    virtual bool Touch(unsigned parts, std::string& error) const = 0;
    /// Touches every part and hashes every section, whatever a record of an
    /// earlier check says (vxr check, vxr dump): false with error at the
    /// first damage.
    virtual bool CheckWhole(std::string& error) const = 0;

    /// The include directives recorded, by file then line.
    virtual std::uint32_t GetIncludeCount() const = 0;
    struct CInclude {
        std::uint32_t file;     ///< the including file
        std::uint32_t line;     ///< 0-based
        std::string_view name;  ///< as written
        std::uint32_t resolved; ///< the file it names, or NO_POSITION
    };
    /// Include directive k (< GetIncludeCount).
    virtual CInclude GetInclude(std::uint32_t k) const = 0;

    /// What the database was built from (empty inputs: its files).
    virtual const CSourceInputs& GetSources() const = 0;

    /// The files it was read from, as they were (empty for a database in memory).
    virtual const CDiskSnapshot& OnDisk() const = 0;
    /// Whether the files it was read from are no longer what was read:
    /// replaced, removed, or changed in size or modification time, or the
    /// list of segments written, replaced or removed since.
    bool ChangedOnDisk() const { return OnDisk().Changed(); }

    /// The database as one file in memory, byte for byte what indexing its
    /// files afresh gives: what writers that copy its encoded streams start
    /// from (Save As, a refresh in memory). A mapped file is itself; a view
    /// of parts merges them once, when first asked. Null with error when
    /// memory cannot be had.
    virtual const CLargeDatabase* Whole(std::string& error) const = 0;

    /// The base this reader reads (self: this reader, as its holder shares
    /// it), for a reader of a later state of the same database to read as
    /// well without mapping and checking it again (OpenLargeDatabase's
    /// lend). Kept alive while either holds it.
    virtual std::shared_ptr<const CLargeDatabase> LendBase(const std::shared_ptr<const CLargeReader>& self) const = 0;
};
