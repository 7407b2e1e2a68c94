// The Font command with two windows open: the window that gives it is
// re-fonted and repainted at once; the other draws with the new font when it
// next paints, without being repainted by the command.
#include "viewer/ViewerFixture.h"

#include "font/ViewerFont.h"
#include "font/ViewerSettings.h"
#include "lists/CHistListView.h"
#include "lists/CRefListView.h"
#include "lists/CTokenListView.h"
#include "platform/core/ProfileFile.h"
#include "platform/qt/ModalHook.h"
#include "shell/CSplitter.h"
#include "document/CVexlorDoc.h"
#include "store/CXRefDatabase.h"
#include "testutil/TestFonts.h"
#include "viewer/FileViewer.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFontInfo>
#include <QImage>
#include <QListView>

#include <functional>
#include <map>

namespace {

/// Counts the paints of the widgets it watches.
class PaintCounter : public QObject {
public:
    // Starts the count at zero and must come before Count, which throws for a widget that is not
    // watched.
    void Watch(QWidget* w) { w->installEventFilter(this); m_counts[w] = 0; }
    int Count(QWidget* w) const { return m_counts.at(w); }
    void Clear()
    {
        // Resets the numbers but keeps the widgets, so watching goes on.
        for (auto& [w, n] : m_counts)
            n = 0;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The cast holds because Watch installs the filter on widgets only.
        if (event->type() == QEvent::Paint)
            ++m_counts[static_cast<QWidget*>(watched)];
        // False lets the event go on to the widget, so counting does not suppress the painting.
        return false;
    }

private:
    // The keys are borrowed pointers; the widgets belong to their windows.
    std::map<QWidget*, int> m_counts;
};

class FontCommandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_savedProfile = CProfileFile::App().Serialize();
        CProfileFile::App().Clear();
        CProfileFile::App().Parse("[Font]\nHeight=-12\nWeight=400\nPitchAndFamily=49\nFaceName=DejaVu Sans Mono\n");
        LoadViewerSettings();

        m_source = viewertest::WriteSource(m_dir, "a.c", viewertest::NumberedLines(40));
        m_doc.SetEmpty(false); // an empty document's viewer draws nothing
        for (CSplitter* w : {&m_first, &m_second}) {
            w->resize(640, 480);
            w->show();
            w->ShowSource(m_source.file.get(), 0, {}, -1);
        }
        QApplication::processEvents();
        for (CSplitter* w : {&m_first, &m_second})
            for (QWidget* pane : Panes(*w))
                m_paints.Watch(pane);
    }
    void TearDown() override
    {
        CProfileFile::App().Clear();
        CProfileFile::App().Parse(m_savedProfile);
        LoadViewerSettings();
    }

    // The four panes of a window: the viewer and the three lists. Qt sends a scroll area's paint
    // events to its viewport, so the viewports are what must be watched.
    static std::vector<QWidget*> Panes(CSplitter& w)
    {
        return {w.GetViewer()->viewport(), w.GetTokenView()->findChild<QListView*>()->viewport(),
                w.GetRefView()->findChild<QListView*>()->viewport(),
                w.GetHistView()->findChild<QListView*>()->viewport()};
    }

    /// Answers the font dialog with font (or Cancel when accept is false).
    void ChooseFont(const QFont& font, bool accept = true)
    {
        RunFontDialog([&](QFontDialog& dlg) { dlg.setCurrentFont(font); }, accept);
    }

    /// Runs the Font command; choose acts on the dialog before it is answered.
    void RunFontDialog(const std::function<void(QFontDialog&)>& choose, bool accept = true)
    {
        CScopedModalHook hook([&](QDialog& dlg) {
            auto* fonts = qobject_cast<QFontDialog*>(&dlg);
            if (!fonts) {
                // ADD_FAILURE is used because a fatal assertion cannot stand in a lambda that
                // returns a value.
                ADD_FAILURE() << "unexpected dialog";
                return int{QDialog::Rejected};
            }
            // Read before choose runs, so these show how the command opened the dialog and not
            // what the test made of it.
            m_options = fonts->options();
            m_startFont = fonts->currentFont();
            m_families = FamilyList(*fonts);
            choose(*fonts);
            return int{accept ? QDialog::Accepted : QDialog::Rejected};
        });
        // Cleared just before the command, so grabs and paints made earlier by a test do not
        // count.
        m_paints.Clear();
        m_first.OnSetFont();
    }

    /// The dialog's list of families: the one of its lists that holds the
    /// family in effect.
    static QStringList FamilyList(QFontDialog& dlg)
    {
        // QFontInfo gives the family really in use, which may differ from the one requested when a
        // font was substituted.
        const QString family = QFontInfo(*g_fontView.Font()).family();
        // The dialog has several lists, such as styles and sizes, so the right one is known by its
        // contents. With no match the result is empty, and the tests that expect a family then
        // fail.
        for (QListView* list : dlg.findChildren<QListView*>()) {
            QStringList entries;
            for (int row = 0; row < list->model()->rowCount(); ++row)
                entries << list->model()->index(row, 0).data().toString();
            if (entries.contains(family))
                return entries;
        }
        return {};
    }

    /// Starts a run on profile, as the application's start-up would.
    static void StartWithProfile(const char* profile)
    {
        // Cleared first so that no key of an earlier profile survives beside the new ones.
        CProfileFile::App().Clear();
        CProfileFile::App().Parse(profile);
        LoadViewerSettings();
    }

    viewertest::SourceOnDisk m_source;
    testutil::TempDir m_dir;
    // Declared before the windows that are given its address: members are destroyed in reverse
    // order, so the windows go first.
    CVexlorDoc m_doc;
    CSplitter m_first{&m_doc};
    CSplitter m_second{&m_doc};
    PaintCounter m_paints;
    QFontDialog::FontDialogOptions m_options;
    QFont m_startFont;
    QStringList m_families;
    std::string m_savedProfile;
};

} // namespace

TEST_F(FontCommandTest, ChosenFontRefontsAndRepaintsThisWindowAtOnce)
{
    // Grabbing paints the pane, but the counts are cleared later in RunFontDialog, so this paint
    // is not held against the command.
    const QImage secondBefore = m_second.GetViewer()->viewport()->grab().toImage();
    QFont big(QStringLiteral("DejaVu Sans Mono"));
    big.setPointSize(20);
    big.setBold(true);
    ChooseFont(big);

    EXPECT_TRUE(m_options.testFlag(QFontDialog::MonospacedFonts));
    EXPECT_EQ(m_startFont.family(), "DejaVu Sans Mono") << "the dialog starts from the font in effect";
    EXPECT_EQ(QFontInfo(m_startFont).pixelSize(), 12);

    EXPECT_EQ(g_lfView.lfWeight, FW_BOLD);
    // At 96 dots per inch 20 points come to about 27 pixels, a height near -27. The check leaves
    // room for other resolutions.
    EXPECT_LT(g_lfView.lfHeight, -20) << "20 points are more than 20 pixels";
    EXPECT_STREQ(g_lfView.lfFaceName, "DejaVu Sans Mono");
    // The font's pixel size must be the description's height with its sign turned.
    EXPECT_EQ(g_fontView.Font()->pixelSize(), -g_lfView.lfHeight);
    EXPECT_NE(g_lfViewSaved, g_lfView) << "the saved description changes only at exit";

    // Before any event is processed: this window was painted, the other was not.
    for (QWidget* pane : Panes(m_first))
        EXPECT_GT(m_paints.Count(pane), 0) << pane->parent()->metaObject()->className();
    // Checked before the grab below, which would itself paint the viewer of this window.
    for (QWidget* pane : Panes(m_second))
        EXPECT_EQ(m_paints.Count(pane), 0) << pane->parent()->metaObject()->className();

    // The other window's next paint draws with the new font.
    const QImage secondAfter = m_second.GetViewer()->viewport()->grab().toImage();
    // The command did not touch this window, so a changed picture means that painting takes up the
    // font now in effect.
    EXPECT_NE(secondAfter, secondBefore);
}

// The dialog holds a 30 point font when it is rejected, and none of it may reach the settings. The
// giving window's panes are painted all the same.
TEST_F(FontCommandTest, CancelKeepsTheFontAndStillRepaints)
{
    const LOGFONT before = g_lfView;
    QFont other(QStringLiteral("DejaVu Sans Mono"));
    other.setPointSize(30);
    ChooseFont(other, false);

    EXPECT_EQ(g_lfView, before);
    EXPECT_EQ(g_fontView.Font()->pixelSize(), 12);
    for (QWidget* pane : Panes(m_first))
        EXPECT_GT(m_paints.Count(pane), 0);
}

TEST_F(FontCommandTest, ChosenFontIsWrittenAtExit)
{
    QFont italic(QStringLiteral("DejaVu Sans Mono"));
    // Given in pixels to match the starting height, so -12 is expected back and the style is the
    // only change.
    italic.setPixelSize(12);
    italic.setItalic(true);
    ChooseFont(italic);
    // The command changes the settings in memory; this call, made at exit, puts them into the
    // profile.
    SaveViewerSettings();
    EXPECT_EQ(CProfileFile::App().GetInt("Font", "Italic", 0), 1);
    EXPECT_EQ(CProfileFile::App().GetInt("Font", "Height", 0), -12);
}

TEST_F(FontCommandTest, OtherWindowsTakeTheNewCellSizesAtTheirNextPaint)
{
    // Two names give the token lists a second row, whose position shows the height of the first.
    CXRefDatabase* db = m_doc.GetDatabase();
    db->AddFile(m_source.file->GetPath());
    db->AddReference("alpha", 0);
    db->AddReference("beta", 1);
    for (CSplitter* w : {&m_first, &m_second})
        w->UpdateTokenList();
    // Both windows lay out and paint in the old font first, so the sizes checked later must come
    // from a change.
    QApplication::processEvents();

    QFont big(QStringLiteral("DejaVu Sans Mono"));
    big.setPointSize(24);
    ChooseFont(big);
    // Measured from the font in effect, so the expected numbers hold at any screen resolution.
    const int lineHeight = QFontMetrics(*g_fontView.Font()).height();

    auto* secondList = m_second.GetTokenView()->findChild<QListView*>();
    secondList->viewport()->grab(); // its next paint
    const QRect row = secondList->visualRect(secondList->model()->index(1, 0));
    EXPECT_EQ(row.height(), lineHeight);
    // This fails if only the painted row grew while the layout kept the old height for the row
    // above.
    EXPECT_EQ(row.top(), lineHeight) << "the second item starts one new line down";

    FileViewer* viewer = m_second.GetViewer();
    viewer->viewport()->grab();
    EXPECT_EQ(viewer->Grid().LineHeight(), lineHeight);
    EXPECT_EQ(viewer->Grid().CharWidth(), QFontMetrics(*g_fontView.Font()).averageCharWidth());
    // The extra line stands for one partly visible at the bottom: a viewport 400 pixels high with
    // lines of 30 gives 13 + 1 = 14.
    EXPECT_EQ(viewer->Grid().PageLines(), viewer->viewport()->height() / lineHeight + 1);
}

TEST_F(FontCommandTest, DialogOffersFixedPitchFamiliesOnly)
{
    // Nothing is chosen and the dialog is cancelled; the run only serves to record the list of
    // families.
    RunFontDialog([](QFontDialog&) {}, false);
    EXPECT_TRUE(m_families.contains("DejaVu Sans Mono")) << m_families.join(", ").toStdString();
    EXPECT_TRUE(m_families.contains("Liberation Mono"))
        << "scripts/install-deps installs fonts-liberation; families: " << m_families.join(", ").toStdString();
    for (const QString& family : m_families)
        EXPECT_TRUE(QFontDatabase::isFixedPitch(family)) << family.toStdString();
    // A proportional family, named to show that the filter leaves something out. The loop above
    // would also pass on an empty list, which the two checks before it rule out.
    EXPECT_FALSE(m_families.contains("DejaVu Sans"));
}

/// The Font command in a font set like a desktop's, whose "monospace" is
/// Noto Sans Mono, which Qt takes for proportional.
class DesktopFontsDialog : public FontCommandTest {
protected:
    void SetUp() override
    {
        if (testutil::FontSetFromEnvironment() != testutil::FontSet::Desktop)
            GTEST_SKIP() << "runs in the desktop-like font set: TESSALY_TEST_FONTS=desktop (ctest sets it)";
        FontCommandTest::SetUp();
    }
};

TEST_F(DesktopFontsDialog, DialogOffersNoFamilyThatIsNotFixedPitch)
{
    StartWithProfile(""); // the stock font
    RunFontDialog([](QFontDialog&) {}, false);
    EXPECT_TRUE(m_families.contains("DejaVu Sans Mono")) << m_families.join(", ").toStdString();
    for (const QString& family : m_families)
        EXPECT_TRUE(QFontInfo(QFont(family)).fixedPitch()) << family.toStdString();
    EXPECT_FALSE(m_families.contains("Monospace"));
    EXPECT_FALSE(m_families.contains("Noto Sans Mono"));
}

TEST_F(FontCommandTest, OkWithoutAChangeChangesAndWritesNothing)
{
    // DejaVu Sans Mono's regular style is "Book"; Liberation Mono's is
    // "Regular". 14 pixels are 10.5 points, which the dialog cannot hold.
    const char* profiles[] = {
        "[Font]\nHeight=-12\nWeight=400\nPitchAndFamily=49\nFaceName=DejaVu Sans Mono\n",
        "", // the stock font
        "[Font]\nHeight=-14\nWeight=400\nPitchAndFamily=49\nFaceName=Liberation Mono\n",
        "[Font]\nHeight=-16\nWeight=700\nItalic=1\nPitchAndFamily=49\nFaceName=Liberation Mono\n",
        "[Font]\nHeight=-13\nWeight=400\nItalic=1\nPitchAndFamily=49\nFaceName=DejaVu Sans Mono\n",
    };
    // Each text is compared whole with what Serialize returns, so a new profile must have its keys
    // in the order and form that Serialize writes.
    for (const char* profile : profiles) {
        StartWithProfile(profile);
        const LOGFONT before = g_lfView;
        const QFontInfo inEffect(*g_fontView.Font());
        RunFontDialog([](QFontDialog&) {});

        // Compares the fonts as resolved, since two requests worded differently can lead to the
        // same face.
        const QFontInfo opened(m_startFont);
        EXPECT_EQ(opened.family(), inEffect.family()) << profile;
        EXPECT_EQ(opened.styleName(), inEffect.styleName()) << profile;
        EXPECT_EQ(opened.italic(), inEffect.italic()) << profile;
        EXPECT_EQ(opened.weight(), inEffect.weight()) << profile;
        // The dialog may hold a rounded size, such as 10 or 11 points for 10.5, and OK must not
        // turn that into a new height.
        EXPECT_EQ(g_lfView, before) << profile;
        SaveViewerSettings();
        // Saving must leave even the empty profile empty, so the stock font is not written out as
        // if it had been chosen.
        EXPECT_EQ(CProfileFile::App().Serialize(), profile) << "nothing is written";
    }
}

TEST_F(FontCommandTest, NextStartShowsExactlyTheFontChosen)
{
    // Each step is one run: start from the profile the last run left, choose
    // a font in the dialog, exit. The next start must show that font.
    struct Step {
        const char* family;
        // The name the font itself gives its style: the slanted style is "Oblique" in one family
        // and "Italic" in the other.
        const char* style;
        int points; ///< 0: the size in effect
    } steps[] = {
        {"Liberation Mono", "Regular", 0}, // another face at the stock font's height
        {"DejaVu Sans Mono", "Oblique", 0},
        {"DejaVu Sans Mono", "Book", 14}, // a stale "Italic" must not apply
        {"Liberation Mono", "Bold Italic", 0},
        {"Liberation Mono", "Regular", 0},
    };
    // An empty profile makes the first step start from the stock font.
    StartWithProfile("");
    for (const Step& step : steps) {
        // Whole points only, so the size may be rounded here. The check below therefore compares
        // with the font resulting from the dialog and not with the one before it.
        const int points = step.points ? step.points : QFontInfo(*g_fontView.Font()).pointSize();
        RunFontDialog([&](QFontDialog& dlg) {
            dlg.setCurrentFont(QFontDatabase::font(step.family, step.style, points));
        });
        const QFontInfo chosen(*g_fontView.Font());
        // Asserted, because with another family in effect the comparisons after the reload would
        // prove nothing.
        ASSERT_EQ(chosen.family(), step.family);
        EXPECT_EQ(chosen.styleName(), step.style);
        SaveViewerSettings();

        // The profile is not cleared between steps, so what one run wrote is there for the next.
        // Only this way can a key left from the Oblique step spoil the Book step after it.
        LoadViewerSettings(); // the next start
        const QFontInfo next(*g_fontView.Font());
        EXPECT_EQ(next.family(), step.family) << CProfileFile::App().Serialize();
        EXPECT_EQ(next.styleName(), step.style) << CProfileFile::App().Serialize();
        // The size must survive being written and read again to the pixel, not just to the nearest
        // point.
        EXPECT_EQ(next.pixelSize(), chosen.pixelSize()) << step.family << " " << step.style;
    }
}
