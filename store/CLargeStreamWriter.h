// Writes a large database file section by section straight to a file, so
// that no section is ever held whole: each section's bytes go out through a
// buffer of its own at the section's place in the file, its checksum taken
// as they pass, and the header with the section table is written last.
// Sections are laid out in id order, each on an 8-byte boundary, so a
// section's place is known once the sizes of all before it are: told ahead
// (Expect) or final (Close).
#pragma once

#include "store/LargeFormat.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CLargeStreamWriter {
public:
    /// fd: an empty file open for writing, kept open by the caller.
    explicit CLargeStreamWriter(int fd);
    ~CLargeStreamWriter();
    CLargeStreamWriter(const CLargeStreamWriter&) = delete;
    CLargeStreamWriter& operator=(const CLargeStreamWriter&) = delete;

    /// Section id (1..SECTION_COUNT) will hold size bytes: the sections
    /// after it can be placed before it is written. Finish checks it.
    void Expect(std::uint32_t id, std::uint64_t size);
    /// Appends to section id; every section before it must be expected or
    /// closed. Bytes are written as the section's buffer fills. Sections
    /// already placed (appended to once) may be appended to from different
    /// threads at once, one thread a section.
    void Append(std::uint32_t id, const unsigned char* data, std::size_t size);
    void Append(std::uint32_t id, const std::vector<unsigned char>& bytes) { Append(id, bytes.data(), bytes.size()); }
    /// Bytes appended to section id so far.
    std::uint64_t Size(std::uint32_t id) const;
    /// No more bytes come to section id: its size is final.
    void Close(std::uint32_t id);

    /// Whether a write has failed already (Finish then says why): what
    /// follows is not worth making.
    bool Failed() const { return m_error != 0; }

    /// Closes every section, writes what is buffered, the padding and the
    /// head. False when a write failed, a section is not the size it was
    /// expected to be, or the names or references outgrow their 32-bit
    /// offsets; error then says why (errno set).
    bool Finish(std::string& error);

private:
    struct Section;
    Section& Placed(std::uint32_t id);
    void Flush(Section& section);
    bool WriteAt(std::uint64_t offset, const unsigned char* data, std::size_t size);

    int m_fd;
    std::array<std::unique_ptr<Section>, large_format::SECTION_COUNT> m_sections;
    std::atomic<int> m_error{0}; ///< the first write's errno that failed
};
