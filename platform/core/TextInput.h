// Buffered text-mode input, read through POSIX read() in large blocks.
//
// What the reader delivers:
//   - CR LF as one line feed (10); a CR not followed by LF unchanged;
//   - byte 26 (Ctrl+Z) ends the text, exactly like the end of the file;
//   - every other byte unchanged, as a value 0..255.
// Tell() is the raw byte offset in the file of the next byte to deliver
// (carriage returns counted), so the offset taken just after a line feed is
// where the next line begins. The line cache reads through Get/ReadLine.
//
// The scanner reads the same buffer raw (RawData/RawAvail/RawFill/RawSkip):
// untranslated bytes, CR and Ctrl+Z included, its rules doing the text-mode
// conversion. Raw reading and Get() share one position.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct stat;

class CTextInput {
public:
    static constexpr int END = -1;             ///< Get() at the end of the text
    static constexpr std::size_t BUFFER = 64 * 1024;
    /// Bytes that may be read at RawData() even past RawAvail() (their values
    /// are unspecified), so short copies can move one fixed-size block.
    static constexpr std::size_t RAW_SLACK = 16;

    CTextInput();
    ~CTextInput();
    CTextInput(const CTextInput&) = delete;
    CTextInput& operator=(const CTextInput&) = delete;

    /// Opens path for reading when it is a regular file; false (errno set,
    /// OpenError() saying why) otherwise. Reading stops at the size the file
    /// had when it was opened.
    bool Open(const char* path);
    /// Why the last Open failed ("it is a FIFO, not a regular file", or what
    /// the system said).
    const std::string& OpenError() const { return m_openError; }
    void Close();
    bool IsOpen() const { return m_fd >= 0; }
    /// The open file's last-modification time in 32-bit seconds since 1970;
    /// 0 when no file is open or it cannot be examined.
    std::int32_t ModificationTime() const;
    /// The open file's status (fstat); false when no file is open or it
    /// cannot be examined.
    bool Examine(struct stat* status) const;

    /// Next character (0..255) or END. CR LF comes as one 10.
    inline int Get()
    {
        if (m_pos + 1 < m_end) {               // fast path: CR LF decidable in buffer
            unsigned char c = m_buf[m_pos];
            if (c != '\r' && c != 26) {
                ++m_pos;
                return c;
            }
        }
        return GetSlow();
    }

    /// The unread bytes of the buffer, untranslated; RawData()[RawAvail()] is 0.
    const unsigned char* RawData() const { return m_buf + m_pos; }
    std::size_t RawAvail() const { return m_end - m_pos; }
    /// Reads on until at least want bytes (want <= BUFFER / 2) are unread in
    /// the buffer, or the file has no more; returns RawAvail(). RawData() may
    /// move.
    std::size_t RawFill(std::size_t want);
    /// Consumes n raw bytes (n <= RawAvail()).
    void RawSkip(std::size_t n) { m_pos += n; }

    /// Raw byte offset of the next byte to deliver.
    std::int64_t Tell() const { return m_bufStart + static_cast<std::int64_t>(m_pos); }

    /// Moves to an absolute raw byte offset; false if the file is not open or
    /// the seek failed. The end-of-text state is cleared.
    bool Seek(std::int64_t offset);

    /// Reads at most cap - 1 characters up to a line feed into buf and ends it
    /// with NUL. The line feed is consumed and not stored; a read that fills
    /// cap - 1 characters stops there without consuming anything more.
    /// Returns the number of characters stored; sets *atEnd when the text
    /// ended before any character or line feed was read.
    std::size_t ReadLine(char* buf, std::size_t cap, bool* atEnd = nullptr);

    /// True once a read failed with an I/O error (not at the end of the text).
    bool HasError() const { return m_bError; }

private:
    int GetSlow();
    bool Fill();           // refills keeping unread bytes; false at end or error

    int m_fd = -1;
    std::int64_t m_size = 0; ///< the file's size at Open: nothing past it is read
    std::string m_openError;
    unsigned char* m_buf;  ///< BUFFER bytes, a 0 after the valid ones, RAW_SLACK more
    std::size_t m_pos = 0; ///< next byte in m_buf
    std::size_t m_end = 0; ///< bytes valid in m_buf
    std::int64_t m_bufStart = 0; ///< file offset of m_buf[0]
    bool m_bEof = false;   ///< read() returned 0: no more bytes after m_end
    bool m_bStopped = false; ///< a Ctrl+Z was met: the text has ended
    bool m_bError = false;
};
