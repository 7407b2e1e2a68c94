// The child window's Call Graph (Ctrl+F12): the call graph window of the
// name asked about, beside this one. It calls back for two things only: the
// document's queries, and showing a function's definition as a place of
// the trail, the token list following the name as after any question.
#include "shell/CSplitter.h"

#include "document/CVexlorDoc.h"
#include "graph/CCallGraphView.h"
#include "platform/core/StatusText.h"
#include "store/CBrowsableDatabase.h"
#include "store/CViewedFile.h"

void CSplitter::ShowCallGraph(const std::string& name)
{
    if (name.empty()) {
        SetStatusText("No name to look up: put the caret on a word or select a token");
        return;
    }
    if (!m_pGraphView) {
        CCallGraphView::Host host;
        host.queries = [this]() -> const CNameQueries& { return m_pDoc->GetQueries(); };
        host.showPlace = [this](std::uint32_t file, std::uint64_t line, const std::string& function) {
            if (file >= m_pBrowse->GetSourceFileCount())
                return;
            FindToken(function.c_str());
            ShowSource(CViewedFile(m_pBrowse, file), static_cast<std::int32_t>(line), function, -1);
        };
        m_pGraphView = new CCallGraphView(std::move(host), this);
        m_pGraphView->setWindowFlag(Qt::Window);
    }
    m_pGraphView->ShowGraphOf(name);
    m_pGraphView->setWindowTitle(QString::fromUtf8("Call Graph: ") + QString::fromUtf8(name.c_str()));
    m_pGraphView->show();
    m_pGraphView->raise();
    SetStatusText(m_pGraphView->Graph().Caption());
}
