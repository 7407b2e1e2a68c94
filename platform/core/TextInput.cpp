/*
 * Serves a file's bytes from one block buffer, either translated through Get and ReadLine or raw.
 * Fill does all the reading: it slides the unread bytes to the front and appends the next block,
 * so m_bufStart + m_end stays equal to the descriptor's own read position. Get falls back to
 * GetSlow for CR, byte 26 and the last buffered byte. End and error are remembered in flags, and
 * Fill refuses to read again while one is set.
 */
#include "platform/core/TextInput.h"

#include "platform/core/RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

CTextInput::CTextInput() : m_buf(new unsigned char[BUFFER + 1 + RAW_SLACK]()) {}

CTextInput::~CTextInput()
{
    Close();
    delete[] m_buf;
}

bool CTextInput::Open(const char* path)
{
    Close();
    // Only a regular file: a FIFO would block the open, a device never end.
    m_fd = OpenRegularFile(path, &m_openError);
    if (m_fd < 0)
        return false;
    // What is read stops at the size the file has now, however it grows.
    struct stat st;
    // If fstat fails the size is taken as 0, and the file then reads as empty.
    m_size = ::fstat(m_fd, &st) == 0 ? static_cast<std::int64_t>(st.st_size) : 0;
    return true;
}

std::int32_t CTextInput::ModificationTime() const
{
    struct stat st;
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0)
        return 0;
    return static_cast<std::int32_t>(st.st_mtime);
}

bool CTextInput::Examine(struct stat* status) const
{
    return m_fd >= 0 && ::fstat(m_fd, status) == 0;
}

void CTextInput::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_pos = m_end = 0;
    m_buf[0] = 0;
    m_bufStart = 0;
    m_size = 0;
    m_bEof = m_bStopped = m_bError = false;
}

bool CTextInput::Fill()
{
    if (m_fd < 0 || m_bEof || m_bError)
        return false;
    // Keep the unread bytes (a CR waiting for its partner, or what the
    // scanner has not consumed yet).
    std::size_t keep = m_end - m_pos;
    if (keep)
        std::memmove(m_buf, m_buf + m_pos, keep);
    m_bufStart += static_cast<std::int64_t>(m_pos);
    m_pos = 0;
    m_end = keep;
    for (;;) {
        // With a 100000-byte file the first pass asks for 65536 bytes; once those are consumed,
        // 34464 are left. At 0 left, read is skipped and n = 0 counts as the end.
        const std::int64_t left = m_size - (m_bufStart + static_cast<std::int64_t>(m_end));
        const std::size_t want = left <= 0 ? 0 : static_cast<std::size_t>(std::min<std::int64_t>(left, BUFFER - m_end));
        ssize_t n = want ? ::read(m_fd, m_buf + m_end, want) : 0;
        if (n > 0) {
            m_end += static_cast<std::size_t>(n);
            m_buf[m_end] = 0;
            return true;
        }
        m_buf[m_end] = 0;
        if (n == 0) {
            m_bEof = true;
            return false;
        }
        if (errno != EINTR) {
            m_bError = true;
            return false;
        }
    }
}

std::size_t CTextInput::RawFill(std::size_t want)
{
    while (m_end - m_pos < want && Fill()) {
    }
    return m_end - m_pos;
}

int CTextInput::GetSlow()
{
    if (m_bStopped)
        return END;
    if (m_pos >= m_end && !Fill())
        return END;
    unsigned char c = m_buf[m_pos];
    if (c == 26) {                      // Ctrl+Z: the text ends here for good
        m_bStopped = true;
        return END;
    }
    if (c == '\r') {
        // Fill moves this CR to the front of the buffer and resets m_pos, so the test below must
        // index afresh. At the end of the file the CR stays alone and is delivered as it is.
        if (m_pos + 1 >= m_end)
            Fill();                     // the partner may be in the next block
        if (m_pos + 1 < m_end && m_buf[m_pos + 1] == '\n') {
            m_pos += 2;
            return '\n';
        }
    }
    ++m_pos;
    return c;
}

bool CTextInput::Seek(std::int64_t offset)
{
    if (m_fd < 0 || offset < 0)
        return false;
    // Inside the current block: just move (no system call).
    if (offset >= m_bufStart && offset <= m_bufStart + static_cast<std::int64_t>(m_end)) {
        // The descriptor is not moved, so the next Fill still appends right after m_end. m_bEof
        // keeps its value because it describes that point, not m_pos.
        m_pos = static_cast<std::size_t>(offset - m_bufStart);
        m_bStopped = false;
        return true;
    }
    if (::lseek(m_fd, offset, SEEK_SET) < 0)
        return false;
    m_bufStart = offset;
    m_pos = m_end = 0;
    m_buf[0] = 0;
    m_bEof = m_bStopped = m_bError = false;
    return true;
}

std::size_t CTextInput::ReadLine(char* buf, std::size_t cap, bool* atEnd)
{
    std::size_t n = 0;
    bool ended = false;
    while (n + 1 < cap) {
        int c = Get();
        if (c == END) {
            // Text without a final line feed still comes back as a line; only the next call
            // reports the end.
            ended = (n == 0);
            break;
        }
        if (c == '\n')
            break;
        buf[n++] = static_cast<char>(c);
    }
    if (cap)
        buf[n] = '\0';
    if (atEnd)
        *atEnd = ended;
    return n;
}
