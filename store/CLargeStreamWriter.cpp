/*
 * Append gathers a section's bytes in that section's buffer, and Flush hashes a full buffer and
 * writes it at an absolute offset, so the sections share no file position. Offsets are worked out
 * by Placed when first needed, from the offset and size of the section before. The sections have
 * only the atomic m_error in common: once it is set, WriteAt writes nothing more while the byte
 * counts go on. Finish walks the sections in id order, flushing and closing each before the next
 * is placed, then writes the head at offset 0.
 */
#include "store/CLargeStreamWriter.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

using namespace large_format;

namespace {
// All bits set, so that a section announced with 0 bytes still counts as known.
constexpr std::uint64_t UNKNOWN = ~std::uint64_t{0};
constexpr std::size_t BUFFER_BYTES = std::size_t{1} << 20;
} // namespace

struct CLargeStreamWriter::Section {
    std::uint64_t offset = UNKNOWN;   ///< where it begins in the file, once placed
    std::uint64_t expected = UNKNOWN; ///< its size as told ahead
    std::uint64_t written = 0;        ///< bytes gone to the file
    bool closed = false;
    std::vector<unsigned char> buffer;
    XXH3_state_t* hash = XXH3_createState();

    Section() { XXH3_64bits_reset(hash); }
    ~Section() { XXH3_freeState(hash); }
    Section(const Section&) = delete;
    Section& operator=(const Section&) = delete;
    std::uint64_t Size() const { return written + buffer.size(); }
    /// Its size when known: final, or told ahead.
    std::uint64_t KnownSize() const { return closed ? Size() : expected; }
};

CLargeStreamWriter::CLargeStreamWriter(int fd) : m_fd(fd)
{
    for (auto& section : m_sections)
        section = std::make_unique<Section>();
    // Anchors the recursion in Placed: section 1 has its place from the start, so id 0 is never
    // looked up.
    m_sections[0]->offset = HEAD_SIZE;
}

CLargeStreamWriter::~CLargeStreamWriter() = default;

void CLargeStreamWriter::Expect(std::uint32_t id, std::uint64_t size)
{
    // Has to come before a later section is placed, since Placed reads the size once and keeps the
    // offset it gives.
    m_sections[id - 1]->expected = size;
}

std::uint64_t CLargeStreamWriter::Size(std::uint32_t id) const
{
    return m_sections[id - 1]->Size();
}

// Recurses back to the nearest section already placed and stores each offset on the way. After a
// section at 200 holding 13 bytes, the next begins at 200 + 16 = 216. A section already placed
// returns without reading its neighbours, which is what lets threads append to different ones.
CLargeStreamWriter::Section& CLargeStreamWriter::Placed(std::uint32_t id)
{
    Section& section = *m_sections[id - 1];
    if (section.offset == UNKNOWN) {
        const Section& before = Placed(id - 1);
        // A caller's fault, not the data's: the place cannot be known.
        if (before.KnownSize() == UNKNOWN)
            std::abort();
        section.offset = before.offset + PaddedSize(before.KnownSize());
    }
    return section;
}

bool CLargeStreamWriter::WriteAt(std::uint64_t offset, const unsigned char* data, std::size_t size)
{
    while (size > 0 && m_error == 0) {
        const ssize_t n = ::pwrite(m_fd, data, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            int none = 0;
            // Only the first failure replaces the 0; a later one, perhaps from another thread,
            // leaves it. A write of 0 bytes sets no errno, hence ENOSPC.
            m_error.compare_exchange_strong(none, n < 0 ? errno : ENOSPC);
            break;
        }
        data += n, size -= static_cast<std::size_t>(n), offset += static_cast<std::uint64_t>(n);
    }
    return m_error == 0;
}

void CLargeStreamWriter::Flush(Section& section)
{
    if (section.buffer.empty())
        return;
    XXH3_64bits_update(section.hash, section.buffer.data(), section.buffer.size());
    const std::uint64_t at = section.offset + section.written;
    if (WriteAt(at, section.buffer.data(), section.buffer.size())) {
#if defined(__linux__)
        // The disk starts on these bytes now, while the rest is made, so
        // that the save's sync at the end waits for little (a hint: errors
        // are the sync's to report).
        ::sync_file_range(m_fd, static_cast<off_t>(at), static_cast<off_t>(section.buffer.size()),
                          SYNC_FILE_RANGE_WRITE);
#endif
    }
    // Advances after a failed write too, so sizes and places stay consistent until Finish reports
    // the error.
    section.written += section.buffer.size();
    section.buffer.clear();
}

void CLargeStreamWriter::Append(std::uint32_t id, const unsigned char* data, std::size_t size)
{
    Section& section = Placed(id);
    if (section.buffer.capacity() < BUFFER_BYTES)
        section.buffer.reserve(BUFFER_BYTES);
    while (size > 0) {
        // Never 0, because a full buffer is flushed at once: 2.5 MiB into an empty buffer makes
        // two flushes and leaves 0.5 MiB waiting.
        const std::size_t room = BUFFER_BYTES - section.buffer.size();
        const std::size_t take = std::min(room, size);
        section.buffer.insert(section.buffer.end(), data, data + take);
        data += take, size -= take;
        if (section.buffer.size() == BUFFER_BYTES)
            Flush(section);
    }
}

void CLargeStreamWriter::Close(std::uint32_t id)
{
    // Flushes nothing: the last partial buffer waits for Finish.
    m_sections[id - 1]->closed = true;
}

bool CLargeStreamWriter::Finish(std::string& error)
{
    std::array<std::uint64_t, SECTION_COUNT> sizes, hashes;
    for (std::uint32_t id = 1; id <= SECTION_COUNT; ++id) {
        Section& section = Placed(id);
        Flush(section);
        section.closed = true;
        // Later sections may already lie at offsets derived from the announced size, so another
        // size would leave a gap or an overlap.
        if (section.expected != UNKNOWN && section.expected != section.written) {
            error = "the database's sections came out of another size than announced";
            errno = EINVAL;
            return false;
        }
        static const unsigned char padding[8] = {};
        // At most 7 zero bytes, counted neither in the section's size nor in its hash.
        WriteAt(section.offset + section.written, padding, PaddedSize(section.written) - section.written);
        sizes[id - 1] = section.written;
        hashes[id - 1] = XXH3_64bits_digest(section.hash);
    }
    // Name records point into these with 32 bits.
    if (sizes[SECTION_TEXTS - 1] > 0xFFFFFFFFu || sizes[SECTION_REFS - 1] > 0xFFFFFFFFu) {
        error = "the names or references exceed the 4 GiB a large database holds";
        errno = EFBIG;
        return false;
    }
    const std::vector<unsigned char> head = MakeHead(sizes, hashes);
    if (!WriteAt(0, head.data(), head.size())) {
        // Also reached when an earlier section's write failed, since WriteAt then returns false
        // without trying.
        errno = m_error;
        error = std::strerror(errno);
        return false;
    }
    return true;
}
