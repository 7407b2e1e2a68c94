// The child window's questions about a name: Go to Definition (F12, again for
// the next), Callers (Shift+F12) and Included By. The answers come from the
// document's queries (query/CNameQueries) and are shown in the reference
// list, its caption saying what the rows are; choosing a token shows its
// references again. A large database stores what each reference is; in a
// classic one the chosen token's definitions are marked among its references
// once the document's files were classified for a question.
#include "shell/CSplitter.h"

#include "lists/CRefListView.h"
#include "lists/CTokenListView.h"
#include "platform/core/StatusText.h"
#include "query/CNameQueries.h"
#include "store/CBrowsableDatabase.h"
#include "document/CVexlorDoc.h"
#include "platform/qt/SourceString.h"
#include "store/CViewedFile.h"
#include "viewer/FileViewer.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace {

std::string Counted(std::size_t n, const char* one, const char* many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

/// An answer's status text, saying when it could not read every file.
void SayAnswer(const CNameQueries& queries, const std::string& text)
{
    const std::size_t unread = queries.Unreadable().size();
    SetStatusText(unread == 0 ? text
                              : text + " (" + Counted(unread, "file", "files") + " of the database could not be read: "
                                    + queries.Unreadable().front() + (unread > 1 ? ", ..." : "") + ")");
}

} // namespace

std::string CSplitter::QueryName()
{
    if (FocusedPane() == 0)
        return m_pViewer->QueryWord();
    const std::int32_t t = m_pTokenView->GetCurSel();
    return t >= 0 && static_cast<std::uint32_t>(t) < m_pBrowse->GetNameCount()
               ? std::string(m_pBrowse->GetNameAt(static_cast<std::uint32_t>(t)))
               : std::string();
}

void CSplitter::ShowQueryPlaces(int shows, const std::string& word, const std::string& caption,
                                std::vector<QueryPlace> places)
{
    // The token list follows the name, so that choosing a row marks it and
    // Back finds its references again.
    if (!word.empty())
        FindToken(word.c_str());
    m_queryWord = word;
    m_pRefView->ShowPlaces(static_cast<CRefListView::Shows>(shows), SourceString(caption),
                           m_pBrowse, std::move(places), word);
}

void CSplitter::MarkDefinitions(std::uint32_t name)
{
    // A large database stores the kinds with the references. A classic one
    // stores none: they are known once its files were classified for a
    // query, and are never classified for the marks alone.
    if (m_pDoc->IsLarge() || !m_pDoc->HasQueries())
        return;
    const std::uint32_t count = m_pBrowse->GetNameRefCount(name);
    std::vector<CRefEntry> refs(count);
    m_pBrowse->GetRefs(name, 0, count, refs.data());
    std::vector<CRefListModel::RowKind> kinds(count);
    for (const QueryPlace& place : m_pDoc->GetQueries().Definitions(m_pBrowse->GetNameAt(name), true))
        for (std::uint32_t k = 0; k < count; ++k) {
            if (kinds[k].kind == REF_USE && refs[k].file == place.file && refs[k].line == place.line) {
                kinds[k] = {static_cast<std::uint8_t>(place.kind), static_cast<std::uint8_t>(place.defKind)};
                break;
            }
        }
    m_pRefView->SetRowKinds(std::move(kinds));
}

void CSplitter::GoToDefinition(const std::string& name)
{
    if (name.empty()) {
        SetStatusText("No name to look up: put the caret on a word or select a token");
        return;
    }
    RecordViewerPlace();
    using Shows = CRefListView::Shows;
    const Shows shows = m_pRefView->GetShows();
    const int count = m_pRefView->ListBox().GetCount();
    const bool shown = (shows == Shows::Definitions || shows == Shows::Declarations) && m_queryWord == name;
    if (!shown || count == 0) {
        const CNameQueries& queries = m_pDoc->GetQueries();
        std::vector<QueryPlace> places = queries.Definitions(name);
        Shows what = Shows::Definitions;
        if (places.empty()) {
            // Defined outside the database (a library's function): its declarations.
            std::erase_if(places = queries.Definitions(name, true),
                          [](const QueryPlace& p) { return p.kind != REF_DECLARATION; });
            what = Shows::Declarations;
        }
        if (places.empty()) {
            SayAnswer(queries, "No definition or declaration of " + name + " was found");
            return;
        }
        const std::string caption = (what == Shows::Definitions ? "Definitions of " : "Declarations of ") + name
                                    + " (" + std::to_string(places.size()) + ")";
        ShowQueryPlaces(static_cast<int>(what), name, caption, std::move(places));
    } else {
        m_pRefView->SelectRef(static_cast<std::int16_t>((m_pRefView->GetCurSel() + 1) % count));
    }
    const bool definitions = m_pRefView->GetShows() == Shows::Definitions;
    const int j = m_pRefView->GetCurSel();
    std::string text = (definitions ? "Definition " : "No definition of " + name + "; declaration ")
                       + std::to_string(j + 1) + " of " + std::to_string(m_pRefView->ListBox().GetCount());
    const QString place = m_pRefView->FullPlace(j);
    if (!place.isEmpty())
        text += ": " + place.toLocal8Bit().toStdString();
    SayAnswer(m_pDoc->GetQueries(), text);
}

void CSplitter::ShowCallers(const std::string& name)
{
    if (name.empty()) {
        SetStatusText("No name to look up: put the caret on a word or select a token");
        return;
    }
    RecordViewerPlace();
    const CNameQueries& queries = m_pDoc->GetQueries();
    std::vector<QueryPlace> places = queries.Callers(name);
    if (places.empty()) {
        SayAnswer(queries, "No function body uses " + name);
        return;
    }
    // Functions of one name in two files (static ones, members of two
    // classes) are two functions.
    // Counted file by file, over views of their names (a name with 170,000
    // uses has as many places, in file order; a tree of copies cost more
    // than the rest of the answer).
    std::size_t distinct = 0;
    std::vector<std::string_view> inFile;
    for (std::size_t k = 0; k < places.size();) {
        inFile.clear();
        std::size_t end = k;
        for (; end < places.size() && places[end].file == places[k].file; ++end)
            if (inFile.empty() || inFile.back() != places[end].function)
                inFile.push_back(places[end].function);
        std::sort(inFile.begin(), inFile.end());
        distinct += static_cast<std::size_t>(std::unique(inFile.begin(), inFile.end()) - inFile.begin());
        k = end;
    }
    const std::string counts = Counted(places.size(), "use", "uses") + " in " + Counted(distinct, "function", "functions");
    ShowQueryPlaces(static_cast<int>(CRefListView::Shows::Callers), name, "Callers of " + name + " (" + counts + ")",
                    std::move(places));
    SayAnswer(queries, "Callers of " + name + ": " + counts);
}

void CSplitter::ShowIncluders()
{
    const CViewedFile file = m_pViewer->GetFile();
    if (!file)
        return;
    const std::string path = file.GetPath();
    const std::string base = path.substr(path.rfind('/') + 1);
    RecordViewerPlace();
    const CNameQueries& queries = m_pDoc->GetQueries();
    std::vector<QueryPlace> places = queries.Includers(path);
    if (places.empty()) {
        SayAnswer(queries, "No file of the database includes " + base);
        return;
    }
    const std::string count = Counted(places.size(), "file", "files");
    const std::string caption = "Files including " + base + " (" + std::to_string(places.size()) + ")";
    // The rows are include directives: no word is marked in the viewer.
    ShowQueryPlaces(static_cast<int>(CRefListView::Shows::Includers), {}, caption, std::move(places));
    SayAnswer(queries, base + " is included by " + count);
}
