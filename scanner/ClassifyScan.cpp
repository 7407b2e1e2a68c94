#include "scanner/ClassifyScan.h"

#include "scanner/ScanDriver.h"
#include "scanner/Scanner.h"
#include "store/CXRefDatabase.h"

#include <cassert>

bool ClassifyFile(const char* path, CClassifier& classifier, ClassifiedFile& out)
{
    assert(!g_pScanTarget); // the driver's rules would record into it
    out = ClassifiedFile();
    classifier.Begin();
    if (!g_scanInput.Open(path))
        return false;
    g_commentState = 0;
    g_scanLine = 0;
    // The driver's own comment rules decide what is program text: after
    // ClassifyToken, an identifier is recorded exactly when the state is 0.
    while (int rule = NextToken()) {
        TokenKind kind = KindOfRule(rule);
        ClassifyToken(kind);
        bool programText = g_commentState == 0;
        switch (kind) {
        case TK_COMMENT_OPEN:
        case TK_COMMENT_CLOSE:
        case TK_LINE_COMMENT:
            continue;
        case TK_NEWLINE:
            // A newline inside a block comment ends no directive.
            programText = g_commentState != TK_COMMENT_OPEN;
            break;
        case TK_IDENTIFIER:
            if (programText) {
                out.names.emplace_back(g_scanText, static_cast<std::size_t>(g_scanLength));
                out.lines.push_back(g_scanLine);
            }
            break;
        default:
            break;
        }
        if (programText)
            classifier.Lexeme(kind, g_scanText, static_cast<std::size_t>(g_scanLength), g_scanLine);
    }
    bool readAll = !g_scanInput.HasError();
    g_scanInput.Close();
    out.occurrences = classifier.Occurrences();
    out.includes = classifier.Includes();
    return readAll;
}
