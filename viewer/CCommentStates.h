// Whether each line of one source file begins inside a block comment: what
// the viewer needs to colour a window of lines that starts in the middle of
// a file. Found once per file by classifying the lines before the deepest
// line asked for (scanner/LineClassifier), then kept.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CCommentStates {
public:
    /// Forgets what was found; the next question reads path from its start.
    void Reset(const std::string& path);
    /// True when line (from 0) begins inside a block comment. Reads on from
    /// the deepest line known; a line past the end, or of a file that cannot
    /// be read, begins in the state the readable text ended in.
    bool BeginsInComment(std::int32_t line);

private:
    std::string m_path;
    std::vector<bool> m_states{false}; ///< entry k: line k begins inside a block comment
    std::int64_t m_nextOffset = 0;     ///< raw offset where line m_states.size() - 1 begins
    bool m_bAtEnd = false;             ///< the whole file was read (or could not be)
};
