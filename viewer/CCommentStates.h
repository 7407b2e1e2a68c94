// The lexer's state at the start of each line of one source file (in a
// comment, a literal, a directive): what the viewer needs to colour a window
// of lines that starts in the middle of a file. Found once per file by
// classifying the lines before the deepest line asked for
// (scanner/LineClassifier), then kept.
#pragma once

#include "scanner/Lexer.h"

#include <cstdint>
#include <string>
#include <vector>

class CCommentStates {
public:
    /// Forgets what was found; the next question reads path from its start,
    /// as C or C++ by its name.
    void Reset(const std::string& path);
    /// The state at the start of line (from 0). Reads on from the deepest
    /// line known; a line past the end, or of a file that cannot be read,
    /// begins in the state the readable text ended in.
    LexState StateAt(std::int32_t line);
    /// True when line begins inside a block comment.
    bool BeginsInComment(std::int32_t line) { return StateAt(line).mode == LM_BLOCK_COMMENT; }

private:
    std::string m_path;
    std::vector<LexState> m_states = std::vector<LexState>(1); ///< entry k: the state at line k's start
    std::int64_t m_nextOffset = 0;     ///< raw offset where line m_states.size() - 1 begins
    bool m_bAtEnd = false;             ///< the whole file was read (or could not be)
};
