// The list panes' rows drawn as glyphs where they are printable ASCII must be
// the rows the text shaper draws, pixel for pixel: plain rows, a tab, UTF-8,
// the selected row, a mark in bold, which of several alike and where.
#include "ListsFixture.h"
#include "lists/CListBox.h"
#include "lists/CListLineDelegate.h"
#include "platform/qt/CAsciiGlyphs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QStandardItemModel>

#include <string>

namespace {

struct Row {
    const char* text; ///< UTF-8
    const char* mark;
    bool strong;
    const char* occurrence;
    const char* where;
};

const Row kRows[] = {
    {"arch/x86/kernel/cpu/common.c : 1234", "", false, "", ""},
    {"mutex_lock", "", false, "", ""},
    {"core.c : 5         ", "definition (function)", true, "", "kernel/sched/"},
    {"core.c : 9         ", "declaration (function)", false, "2 of 3", "mm/"},
    {"tab.c : 3\tstatic int x;", "", false, "", ""},
    {"caf\xC3\xA9.c : 7", "d\xC3\xA9" "finition", false, "", ""},
    {"  {[( ~!@#$%^&*_+|\\\"';:,.<>/?` )]}  ", "", false, "", ""},
};

class ListPixelsTest : public liststest::ListsTest {
protected:
    ~ListPixelsTest() override { CAsciiGlyphs::SetUsed(true); }

    static void Fill(QStandardItemModel& model)
    {
        for (const Row& r : kRows) {
            auto* item = new QStandardItem(QString::fromUtf8(r.text));
            item->setData(QString::fromUtf8(r.mark), CListLineDelegate::MARK_ROLE);
            item->setData(r.strong, CListLineDelegate::MARK_STRONG_ROLE);
            item->setData(QString::fromLatin1(r.occurrence), CListLineDelegate::OCCURRENCE_ROLE);
            item->setData(QString::fromLatin1(r.where), CListLineDelegate::WHERE_ROLE);
            model.appendRow(item);
        }
    }

    /// The pixels not of the colour of the picture's bottom right corner (the empty pane's).
    static int Inked(const QImage& image)
    {
        int n = 0;
        const QRgb paper = image.pixel(image.width() - 1, image.height() - 1);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += image.pixel(x, y) != paper;
        return n;
    }

    /// The list's rows as drawn, with glyphs or with the shaper only.
    static QImage Picture(CListBox& list, bool glyphs)
    {
        CAsciiGlyphs::SetUsed(glyphs);
        const QImage image = list.viewport()->grab().toImage();
        CAsciiGlyphs::SetUsed(true);
        return image;
    }
};

TEST_F(ListPixelsTest, RowsDrawnAsGlyphsAreTheRowsTheShaperDraws)
{
    const QFont& font = *g_fontView.Font();
    ASSERT_NE(CAsciiGlyphs::Of(font), nullptr) << "the panes' font is drawn as glyphs";
    QFont bold = font;
    bold.setBold(true);
    ASSERT_NE(CAsciiGlyphs::Of(bold), nullptr) << "and so is its bold form, the strong mark's";

    QStandardItemModel model;
    Fill(model);
    // The reference list fills a selected row edge to edge, the token list
    // behind its text only.
    for (const bool highlightRow : {true, false}) {
        CListBox list(highlightRow);
        list.setModel(&model);
        list.SetListFont(&font);
        list.resize(700, 200);
        list.show();
        for (const int selected : {-1, 0, 2, 5}) {
            list.SetCurSel(selected);
            QApplication::processEvents();
            const QImage shaped = Picture(list, false);
            EXPECT_EQ(Picture(list, true), shaped) << (highlightRow ? "whole rows" : "text only") << ", row " << selected
                                                   << " selected";
            EXPECT_GT(Inked(shaped), 500) << "the rows' texts are drawn";
        }
    }
}

} // namespace
