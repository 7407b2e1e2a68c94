// Child windows over one document whose database was scanned from small
// source files on disk, for the tests of the panes working through the
// switchboard. Windows are shown offscreen so their lists are laid out.
#pragma once

#include "lists/ListsFixture.h"
#include "lists/CHistListView.h"
#include "lists/CRefListView.h"
#include "lists/CTokenListView.h"
#include "indexer/IndexFiles.h"
#include "scanner/ScanDriver.h"
#include "shell/CSplitter.h"
#include "document/CVexlorDoc.h"
#include "platform/qt/WindowThread.h"

#include <QTest>

#include <memory>
#include <utility>
#include <vector>

namespace liststest {

class SplitterTest : public ListsTest {
protected:
    ~SplitterTest() override
    {
        m_windows.clear();
        m_doc.reset();
    }

    /// Writes the sources ({file name, text}) and scans them into the document.
    void Scan(const std::vector<std::pair<std::string, std::string>>& sources)
    {
        m_doc->MakeScanTarget();
        for (const auto& [name, text] : sources) {
            const std::string path = m_dir.File(name);
            testutil::WriteFile(path, text);
            ASSERT_TRUE(ScanFile(path.c_str())) << path;
        }
        m_doc->SetEmpty(false);
    }
    /// A new window on the document (the first, or one more as New Window
    /// makes), shown and filled.
    CSplitter& OpenWindow()
    {
        m_windows.push_back(std::make_unique<CSplitter>(m_doc.get()));
        CSplitter& window = *m_windows.back();
        window.resize(900, 600);
        window.show();
        window.UpdateTokenList();
        QApplication::processEvents();
        return window;
    }

    CXRefDatabase& Db() { return *m_doc->GetDatabase(); }
    std::string SelectedToken(CSplitter& w) { return TokenName(Db(), w.GetTokenView()->GetCurSel()); }
    QStringList HistoryItems(CSplitter& w)
    {
        QStringList items;
        CHistListBox& list = w.GetHistView()->ListBox();
        for (int k = 0; k < list.GetCount(); ++k)
            items << list.model()->index(k, 0).data().toString();
        return items;
    }
    QStringList StoredTexts()
    {
        QStringList texts;
        CHistoryList& history = Db().GetHistory();
        for (std::int16_t k = 0; k < history.GetCount(); ++k)
            texts << QString::fromStdString(history.GetText(k));
        return texts;
    }
    void Click(CListBox& list, int row, Qt::MouseButton button = Qt::LeftButton)
    {
        const QRect item = list.visualRect(list.model()->index(row, 0));
        QTest::mouseClick(list.viewport(), button, {}, item.center());
    }

    CWindowThreadPoster m_poster; ///< background jobs hand back through the event loop, as in the program
    testutil::TempDir m_dir;
    std::unique_ptr<CVexlorDoc> m_doc = std::make_unique<CVexlorDoc>();
    std::vector<std::unique_ptr<CSplitter>> m_windows;
};

} // namespace liststest
