#include "scanner/ScanDriver.h"

#include "platform/core/StatusText.h"
#include "scanner/ScannerStep.h"
#include "store/CXRefDatabase.h"

#include <string>

std::int16_t g_commentState = 0;
std::uint32_t g_lastTokenLine = 0;

namespace {

void ReportUnreadable(const char* path)
{
    SetStatusText(std::string("Unable to open input file ") + path);
}

} // namespace

bool ScanFile(const char* path)
{
    CXRefDatabase* target = g_pScanTarget;
    if (!target)
        return false;
    // The file is opened before its entry is made only so that the entry's
    // time stamp comes from the open descriptor (one stat fewer per file);
    // the entry is made whether or not the file opened, as before.
    const bool opened = g_scanInput.Open(path);
    if (!target->AddFile(path, opened ? g_scanInput.ModificationTime() : 0)) {
        g_scanInput.Close();
        return false; // refused files are counted by the store
    }
    g_commentState = 0;
    g_scanLine = 0;
    if (!opened) {
        ReportUnreadable(path);
        return false;
    }
    ScanTokens();
    // A read error ends the text early; the entry keeps what was read.
    bool readAll = !g_scanInput.HasError();
    g_scanInput.Close();
    if (!readAll)
        ReportUnreadable(path);
    return readAll;
}

namespace {

// Step 1 of ClassifyToken, for every kind: a token on a later line than the
// previous one ends a line comment. While g_scanLine stays the same, a second
// check changes nothing.
inline void FollowLine()
{
    if (g_scanLine != g_lastTokenLine) {
        g_lastTokenLine = g_scanLine;
        if (g_commentState == TK_LINE_COMMENT)
            g_commentState = 0;
    }
}

inline void Classify(int kind)
{
    FollowLine();
    switch (kind) {
    case TK_IDENTIFIER:
        if (g_commentState == 0 && g_pScanTarget)
            g_pScanTarget->AddReference(g_scanText, static_cast<std::size_t>(g_scanLength), g_scanLine);
        break;
    case TK_COMMENT_OPEN:
        g_commentState = TK_COMMENT_OPEN;
        break;
    case TK_LINE_COMMENT:
        g_commentState = TK_LINE_COMMENT;
        break;
    case TK_COMMENT_CLOSE:
        if (g_commentState == TK_COMMENT_OPEN)
            g_commentState = 0;
        break;
    case TK_NEWLINE:
        if (g_commentState == TK_LINE_COMMENT)
            g_commentState = 0;
        break;
    default:
        break;
    }
}

} // namespace

// The scanner's loop and ClassifyToken in one, with the same effect as
// calling ClassifyToken (KindOfRule (NextToken ())) until the end, but with
// work skipped that changes nothing:
//   - for the kinds 2, 5, 12 and 15 ClassifyToken is FollowLine alone, so a
//     run of characters that can only be rule 10 lexemes (blanks, tabs,
//     punctuation) needs one FollowLine and no match attempt per character;
//   - inside a comment, identifiers are not recorded, so the lexemes up to
//     the next byte that may begin anything else (SkipToCommentStop, sixteen
//     bytes at a time) are all FollowLine alone, and they lie on one line;
//   - identifiers and keywords, the only lexemes that begin with a letter or
//     '_', are the run of identifier characters (IdentifierEnd, sixteen
//     bytes at a time), and newlines are plain to see: neither needs the
//     automaton, whose first step is a jump that is hard to predict; only a
//     run recorded in program text is asked whether it is a keyword;
//   - only identifiers that are recorded are copied into g_scanText, since
//     nothing else reads it; at the end it is empty as NextToken leaves it;
//   - the position lives in a local between refills of the input, which
//     learns it before each line start (NoteLineStart asks for it) and
//     before each refill.
void ScanTokens()
{
    using namespace scanner_detail;
    for (;;) {
        std::size_t avail = g_scanInput.RawAvail();
        if (avail < WINDOW)
            avail = g_scanInput.RawFill(WINDOW);
        const unsigned char* cur = g_scanInput.RawData();
        const unsigned char* const validEnd = cur + avail; // holds a 0
        // Attempts may start up to here: each sees a whole window, or the
        // file has no more bytes than the buffer holds.
        const unsigned char* const lastStart = avail >= WINDOW ? validEnd - WINDOW : validEnd;
        const unsigned char* told = cur; // where the input believes the position is
        auto tell = [&] {
            g_scanInput.RawSkip(static_cast<std::size_t>(cur - told));
            told = cur;
        };
        while (cur <= lastStart) {
            if (g_commentState != 0 && !IsCommentStop(cur)) {
                FollowLine(); // may end a line comment: then this is program text
                if (g_commentState != 0) {
                    cur = SkipToCommentStop(cur + 1);
                    continue;
                }
            }
            if (PLAIN_OTHER.plain[*cur]) {
                cur = SkipPlainOthers(cur + 1);
                FollowLine();
                continue;
            }
            if (IDENT_START.start[*cur]) { // rule 1 or 4
                const unsigned char* start = cur;
                cur = IdentifierEnd(cur);
                FollowLine();
                if (g_commentState == 0 && g_pScanTarget && !scanrules::IsKeyword(start, cur)) {
                    std::size_t length = static_cast<std::size_t>(cur - start);
                    KeepLexeme(start, length);
                    g_pScanTarget->AddReference(g_scanText, length, g_scanLine);
                }
                continue;
            }
            if (*cur == '\n' || (*cur == '\r' && cur[1] == '\n')) { // rule 9
                cur += *cur == '\r' ? 2 : 1;
                tell();
                NoteLineStart();
                ++g_scanLine;
                Classify(TK_NEWLINE);
                continue;
            }
            // Numbers, literals, comment openers and closers, the other
            // characters left ('.', '/', '*', quotes, a lone CR), the end.
            std::size_t length = 0;
            int rule = MatchAt(cur, static_cast<std::size_t>(validEnd - cur), length);
            cur += length;
            switch (rule) {
            case 0:
                tell();
                KeepEnd();
                return;
            case 6:
            case 7:
            case 8:
                Classify(KindOfRule(rule));
                break;
            default:
                FollowLine();
                break;
            }
        }
        tell();
    }
}

void ClassifyToken(int kind)
{
    Classify(kind);
}

void NoteLineStart()
{
    if (g_pScanTarget)
        g_pScanTarget->RecordLineStart(g_scanLine, static_cast<std::uint32_t>(g_scanInput.Tell()));
}
