// The main frame: menus per state, tool bar, status line and prompts, title,
// and the order in which commands are routed.
#include "ShellFixture.h"

#include "help/CHelpFileList.h"
#include "platform/core/StatusText.h"
#include "resources/CommandIds.h"
#include "resources/Resources.h"
#include "lists/CRefListView.h"
#include "lists/CTokenListView.h"
#include "viewer/FileViewer.h"

#include <QAccessible>
#include <QAction>
#include <QIcon>
#include <QKeySequence>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>

#include <map>

namespace {

using shelltest::ShellTest;

/// "text=id" per item, "-" per separator, "[Popup]" per popup.
std::vector<std::string> MenuLayout(QMenuBar* bar)
{
    // The list is flat: a popup's caption comes first, then its entries in menu order. Hidden
    // items are skipped, so unused recent-file slots do not show up, while separators are listed
    // whether visible or not. An item's text keeps its ampersand and tab: "&New\tCtrl+N" carrying
    // 57600 becomes "&New\tCtrl+N=57600".
    std::vector<std::string> layout;
    for (QAction* popup : bar->actions()) {
        layout.push_back("[" + popup->text().toStdString() + "]");
        for (QAction* item : popup->menu()->actions()) {
            if (item->isSeparator())
                layout.push_back("-");
            else if (item->isVisible())
                layout.push_back(item->text().toStdString() + "=" + std::to_string(item->data().toInt()));
        }
    }
    return layout;
}

// The whole vector is compared at once, so a changed caption, shortcut, id or position in the menu
// resource must be repeated here. This is the layout expected while no database window is open.
const std::vector<std::string> kMenu2 = {
    "[&File]", "&New\tCtrl+N=57600", "&Open...\tCtrl+O=57601", "-", "Recent File=57616", "-", "E&xit=57665",
    "[&View]", "&Toolbar=59392", "&Status Bar=59393",
    "[&Help]", "&About VEXLOR...=57664",
};

// The layout expected while a database window is active. The single Recent File entry stands for
// the one visible slot of an otherwise unused list.
const std::vector<std::string> kMenu3 = {
    "[&File]", "&New\tCtrl+N=57600", "&Open...\tCtrl+O=57601", "&Close=57602", "&Save\tCtrl+S=57603",
    "Save &As...=57604", "-", "Recent File=57616", "-", "E&xit=57665",
    "[&View]", "&Toolbar=59392", "&Status Bar=59393",
    "-", "&Line Numbers=33108", // ours, after the classic items
    "[&Window]", "&New Window=57648", "&Cascade=57650", "&Tile=57651", "&Arrange Icons=57649",
    "[&Vexlor]", "&Add Files=32768", "&Refresh\tF5=33140", "&Watch Files=33141", "&Font=32769",
    // ours, after the classic items
    "-", "&Back\tAlt+Left=33100", "For&ward\tAlt+Right=33101",
    "-", "&Copy\tCtrl+C=57634", "F&ind...\tCtrl+F=33102", "Find &Next\tF3=33103", "Find &Previous\tShift+F3=33104",
    "&Go to Line...\tCtrl+G=33105",
    "-", "Go to &Definition\tF12=33200", "Ca&llers\tShift+F12=33201", "Incl&uded By=33202",
    "Call &Graph\tCtrl+F12=33203",
    "-", "&Open in Editor\tCtrl+E=33106", "Set &Editor...=33107",
    "[&Help]", "&About VEXLOR...=57664", "&Setup Help File=32770", "&Help On Current item Alt-F1=32771",
};

TEST(Accelerators, EveryKeyStandsForOneCommand)
{
    // Maps the normalised key to the first command id found for it.
    std::map<QString, int> seen;
    for (const AccelRes& accel : LoadAccelTable(IDR_MAINFRAME)) {
        // The round trip through QKeySequence gives one spelling per key, so two table rows that
        // write the same key differently still collide. Text that cannot be parsed as a key comes
        // back empty and stops the test.
        const QString key = QKeySequence(QString::fromLatin1(accel.key)).toString(QKeySequence::PortableText);
        ASSERT_FALSE(key.isEmpty()) << accel.key;
        // emplace leaves an existing entry alone, so on a repeated key it->second is still the
        // earlier id. A repeated row with the same id passes; a different id fails and both ids
        // are printed.
        const auto [it, fresh] = seen.emplace(key, accel.id);
        EXPECT_TRUE(fresh || it->second == accel.id) << accel.key << " is bound to " << it->second << " and " << accel.id;
    }
    // operator[] inserts 0 for a key that is not there, so a missing F12 row shows up here as a
    // mismatch with 0.
    EXPECT_EQ(seen[QStringLiteral("F12")], ID_GOTO_DEFINITION);
    EXPECT_EQ(seen[QStringLiteral("Shift+F12")], ID_SHOW_CALLERS);
}

TEST_F(ShellTest, MenuFollowsWhetherADatabaseWindowIsActive)
{
    // With "-e" the frame comes up without a child window, which is why the count is exactly 1
    // after File New below.
    Start({"-e"});
    EXPECT_EQ(Frame()->CurrentMenuId(), 2);
    EXPECT_EQ(MenuLayout(Frame()->menuBar()), kMenu2);
    EXPECT_EQ(Frame()->windowTitle(), "Tessaly");

    Frame()->Router().Dispatch(ID_FILE_NEW);
    ASSERT_EQ(Children().size(), 1u);
    EXPECT_EQ(Frame()->CurrentMenuId(), 3);
    EXPECT_EQ(MenuLayout(Frame()->menuBar()), kMenu3);
    EXPECT_EQ(Frame()->windowTitle(), "Tessaly - Vexlor1");

    Frame()->Router().Dispatch(ID_FILE_CLOSE);
    // The deferred events must run before the windows are counted, so that a child whose
    // destruction is merely queued is gone by then and the frame has gone back to its first menu.
    shelltest::ProcessDeferredEvents();
    EXPECT_TRUE(Children().empty());
    EXPECT_EQ(MenuLayout(Frame()->menuBar()), kMenu2);
    EXPECT_EQ(Frame()->windowTitle(), "Tessaly");
}

// What a screen reader is told about each open menu of the bar: every item
// must be the menu's own child, and hidden exactly when its action is hidden
// (the unused recent files). A line per item that is told otherwise.
std::vector<std::string> AccessibleMenuFaults(QMenuBar* bar)
{
    // An empty result means that no item was told wrongly, so callers compare with an empty vector
    // and a failure prints the offending items by name.
    std::vector<std::string> faults;
    for (QAction* popup : bar->actions()) {
        QMenu* menu = popup->menu();
        // The menu is really opened, just below the bar, because the question is what a reader is
        // told about a menu on screen. Each path through the loop hides it again before the next
        // one opens.
        menu->popup(bar->mapToGlobal(QPoint(0, bar->height())));
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(menu);
        const QList<QAction*> actions = menu->actions();
        // Separators and hidden items count as children too, so the number must match the full
        // action list. The loop below pairs child i with action i, which would mean nothing if the
        // counts differed.
        if (!iface || iface->childCount() != actions.size()) {
            faults.push_back(popup->text().toStdString() + ": wrong number of children");
            menu->hide();
            continue;
        }
        for (int i = 0; i < iface->childCount(); ++i) {
            QAccessibleInterface* item = iface->child(i);
            const std::string name = popup->text().toStdString() + " > " + actions[i]->text().toStdString();
            // The tests go from identity to parent to visibility, and a null child is caught
            // first, so the later branches may use item freely. At most one fault is reported per
            // item, the most basic one.
            if (!item || item->object() != actions[i])
                faults.push_back(name + ": not the menu's item");
            else if (!item->parent() || item->parent()->object() != menu)
                faults.push_back(name + ": belongs to another menu");
            else if (item->state().invisible != !actions[i]->isVisible())
                faults.push_back(name + (actions[i]->isVisible() ? ": told hidden" : ": told shown"));
        }
        menu->hide();
    }
    return faults;
}

// The two menu bars share their actions (File New, Open, the recent files,
// Exit); each bar's items must still be told as its own when it comes back.
TEST_F(ShellTest, AccessibleMenuItemsFollowTheMenuBar)
{
    // The same check runs three times: first bar, second bar, first bar again. The third run
    // matters most, since by then the shared actions have been in the other bar's menus.
    Start({"-e"});
    EXPECT_EQ(AccessibleMenuFaults(Frame()->menuBar()), std::vector<std::string>{});

    Frame()->Router().Dispatch(ID_FILE_NEW);
    ASSERT_EQ(Children().size(), 1u);
    EXPECT_EQ(AccessibleMenuFaults(Frame()->menuBar()), std::vector<std::string>{}) << "with a database window";

    Frame()->Router().Dispatch(ID_FILE_CLOSE);
    shelltest::ProcessDeferredEvents();
    ASSERT_TRUE(Children().empty());
    EXPECT_EQ(AccessibleMenuFaults(Frame()->menuBar()), std::vector<std::string>{}) << "after the last window closed";
}

// Tool-bar buttons are called by their command's name, without the menu's
// tab and shortcut; child windows carry the program's icon.
TEST_F(ShellTest, ToolBarNamesAndChildIcons)
{
    Start({"-e"});
    QToolBar* bar = Frame()->ToolBar();
    ASSERT_NE(bar, nullptr);
    QStringList names;
    for (QAction* action : bar->actions()) {
        if (action->isSeparator())
            continue;
        // The name is asked of the button widget, not of the action, because the button is what a
        // reader meets on the bar.
        QAccessibleInterface* button = QAccessible::queryAccessibleInterface(bar->widgetForAction(action));
        ASSERT_NE(button, nullptr);
        names << button->text(QAccessible::Name);
    }
    EXPECT_TRUE(names.contains("New")) << names.join('|').toStdString();
    for (const QString& name : names) {
        EXPECT_FALSE(name.contains('\t') || name.contains('&') || name.isEmpty()) << name.toStdString();
    }

    Frame()->Router().Dispatch(ID_FILE_NEW);
    ASSERT_EQ(Area()->subWindowList().size(), 1);
    const QImage icon = Area()->subWindowList().front()->windowIcon().pixmap(32).toImage();
    // Two null images would compare equal, so the child's icon must be shown to exist before it is
    // compared with the frame's.
    EXPECT_FALSE(icon.isNull());
    // QIcon has no comparison of its own, so both icons are drawn at the same size and their
    // pixels compared.
    EXPECT_EQ(icon, Frame()->windowIcon().pixmap(32).toImage());
}

TEST_F(ShellTest, CommandsNobodyHandlesAreDisabled)
{
    Start({"-e"});
    const CCmdRouter& router = Frame()->Router();
    // With no child window, nothing in the route handles these, and the router reports a command
    // without a handler as disabled.
    for (int id : {ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_PASTE, ID_EDIT_UNDO, ID_FILE_PRINT,
                   ID_FILE_SAVE, ID_FILE_CLOSE, ID_ADD_FILES, ID_HELP_CURRENT, ID_FILE_MRU_FILE1})
        EXPECT_FALSE(router.IsEnabled(id)) << id << " without a database window";
    for (int id : {ID_FILE_NEW, ID_FILE_OPEN, ID_APP_ABOUT, ID_APP_EXIT, ID_VIEW_TOOLBAR, ID_VIEW_STATUS_BAR})
        EXPECT_TRUE(router.IsEnabled(id)) << id;

    Frame()->Router().Dispatch(ID_FILE_NEW);
    for (int id : {ID_FILE_SAVE, ID_FILE_SAVE_AS, ID_FILE_CLOSE, ID_ADD_FILES, ID_SET_FONT, ID_SETUP_HELP,
                   ID_HELP_CURRENT, ID_WINDOW_NEW, ID_WINDOW_CASCADE, ID_WINDOW_TILE_HORZ, ID_WINDOW_ARRANGE})
        EXPECT_TRUE(router.IsEnabled(id)) << id << " with a database window";
    // Opening a database window does not enable these: Cut, Paste, Undo and Print still find no
    // handler, and a fresh window has nowhere to go Back or Forward to.
    for (int id : {ID_EDIT_CUT, ID_EDIT_PASTE, ID_EDIT_UNDO, ID_FILE_PRINT, ID_NAV_BACK, ID_NAV_FORWARD})
        EXPECT_FALSE(router.IsEnabled(id)) << id;

    // A disabled command's key does nothing (and nothing breaks).
    QTest::keyClick(Frame(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(Children().size(), 1u);
}

TEST_F(ShellTest, ToolBarHasEightButtonsInThreeGroups)
{
    Start({"-e"});
    // The enabled states are brought up to date by hand, so the button checks below do not depend
    // on when the frame would next do it itself.
    Frame()->UpdateCommandUI();
    // One number per tool bar entry, with 0 marking a separator, so the grouping is compared
    // together with the order.
    std::vector<int> entries;
    for (QAction* action : Frame()->ToolBar()->actions())
        entries.push_back(action->isSeparator() ? 0 : action->data().toInt());
    // The classic eight in three groups, then our Back, Forward and Refresh.
    EXPECT_EQ(entries, (std::vector<int>{ID_FILE_NEW, ID_FILE_OPEN, ID_FILE_SAVE, 0, ID_EDIT_CUT, ID_EDIT_COPY,
                                         ID_EDIT_PASTE, 0, ID_FILE_PRINT, ID_APP_ABOUT, 0, ID_NAV_BACK, ID_NAV_FORWARD,
                                         ID_REFRESH}));
    for (int id : {ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_PASTE, ID_FILE_PRINT}) {
        // widgetForAction returns a plain QWidget pointer; the cast gives null if the entry is
        // missing or is not a tool button, and the assertion stops the test before it is used.
        auto* button = qobject_cast<QToolButton*>(Frame()->ToolBar()->widgetForAction(Frame()->CommandAction(id)));
        ASSERT_NE(button, nullptr);
        EXPECT_FALSE(button->isEnabled()) << id;
        EXPECT_FALSE(button->icon().isNull()) << id;
    }
    EXPECT_TRUE(Frame()->CommandAction(ID_FILE_NEW)->isEnabled());

    // The tool bar's New button is File New.
    QTest::mouseClick(Frame()->ToolBar()->widgetForAction(Frame()->CommandAction(ID_FILE_NEW)), Qt::LeftButton);
    EXPECT_EQ(Children().size(), 1u);
}

namespace {

/// Spread of the grey levels of an image's opaque pixels (0 to 255).
int Contrast(const QImage& image)
{
    // The start values are reversed so that the first opaque pixel sets both. Greys of 40 and 200
    // give 160, a single grey gives 0, and an image without an opaque pixel gives -255. Fully
    // transparent pixels are left out because their colour is never seen.
    int lo = 255, hi = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (const QColor c = image.pixelColor(x, y); c.alpha() > 0) {
                lo = std::min(lo, qGray(c.rgb()));
                hi = std::max(hi, qGray(c.rgb()));
            }
    return hi - lo;
}

} // namespace

TEST_F(ShellTest, ToolBarImagesAreDrawnForEachScaleAndDisabledOnesLookDisabled)
{
    Start({"-e"});
    Frame()->UpdateCommandUI();
    // Each scale has its own drawing files. Their height must be 16 times the scale, so 1.5 needs
    // images 24 pixels high and 3 needs 48.
    const struct {
        qreal scale;
        const char* strip;
        const char* refresh; ///< the Refresh button's drawing at this scale
    } scales[] = {{1, ":/icons/toolbar.png", ":/icons/refresh.png"}, {1.5, ":/icons/toolbar-24.png", ":/icons/refresh-24.png"},
                  {2, ":/icons/toolbar-32.png", ":/icons/refresh-32.png"}, {3, ":/icons/toolbar-48.png", ":/icons/refresh-48.png"}};
    // Position of the current button's picture within the strip. It advances for strip pictures
    // alone: separators, Back, Forward and Refresh leave it where it is.
    int image = 0;
    for (QAction* action : Frame()->ToolBar()->actions()) {
        if (action->isSeparator())
            continue;
        if (const int id = action->data().toInt(); id == ID_NAV_BACK || id == ID_NAV_FORWARD) {
            EXPECT_FALSE(action->icon().isNull()) << id; // ours, drawn by the style, after the strip's
            continue;
        }
        const bool refresh = action->data().toInt() == ID_REFRESH; // drawn apart from the classic strip
        for (const auto& [scale, file, refreshFile] : scales) {
            const std::string where = action->toolTip().toStdString() + " at " + std::to_string(scale);
            // Both sides are converted to the same pixel format, so that the comparison depends on
            // the pixels and not on how each image was stored.
            const QImage strip = QImage(QString::fromLatin1(refresh ? refreshFile : file)).convertToFormat(QImage::Format_ARGB32);
            const int size = strip.height();
            ASSERT_EQ(size, qRound(16 * scale)) << file;
            // Crisp: the image drawn for this scale, not an enlargement.
            const QImage normal = action->icon().pixmap(QSize(16, 16), scale, QIcon::Normal).toImage()
                                      .convertToFormat(QImage::Format_ARGB32);
            // The requested size is in logical pixels, so a 16 by 16 icon at scale 2 must arrive
            // as 32 by 32 real pixels.
            ASSERT_EQ(normal.size(), QSize(size, size)) << where;
            // Pictures lie side by side in the strip, each as wide as it is high. At scale 1.5 the
            // third one (image 2) starts at x = 2 * 24 = 48. Refresh has a file to itself and
            // starts at 0.
            EXPECT_EQ(normal, strip.copy(refresh ? 0 : image * size, 0, size, size)) << where;
            // Disabled: the style's disabled look, visibly flatter than the image.
            const QImage disabled = action->icon().pixmap(QSize(16, 16), scale, QIcon::Disabled).toImage();
            // The half is an integer division: a normal contrast of 201 gives 100, so the disabled
            // picture may reach 99 at most.
            EXPECT_LT(Contrast(disabled), Contrast(normal) / 2) << where;
        }
        image += refresh ? 0 : 1;
    }
    // Shows that the loop met all eight strip pictures; without it, a bar with missing buttons
    // could pass.
    EXPECT_EQ(image, 8);
    // And on the bar itself: a disabled button draws differently from an enabled one.
    QAction* cut = Frame()->CommandAction(ID_EDIT_CUT);
    QWidget* button = Frame()->ToolBar()->widgetForAction(cut);
    ASSERT_FALSE(button->isEnabled());
    // The same button is drawn twice with only its enabled state changed, so a difference in the
    // pictures can come from that state alone. It is disabled again afterwards, to agree with its
    // action.
    const QImage off = button->grab().toImage();
    button->setEnabled(true);
    EXPECT_NE(button->grab().toImage(), off);
    button->setEnabled(false);
}

TEST_F(ShellTest, StatusBarShowsPromptsAndReady)
{
    Start();
    QStatusBar* bar = Frame()->statusBar();
    EXPECT_EQ(Frame()->GetStatusText(), "Ready");
    for (const char* name : {"CAP", "NUM", "SCRL"}) {
        auto* pane = bar->findChild<QLabel*>(QString::fromLatin1(name));
        ASSERT_NE(pane, nullptr) << name;
        EXPECT_EQ(pane->text(), name);
    }

    // Pointing at menu items shows their prompts.
    QMenu* vexlor = nullptr;
    // The popup is looked up by its caption; it exists only in the menu for an active database
    // window, so a null result here means that Start() opened none.
    for (QAction* popup : Frame()->menuBar()->actions())
        if (popup->text() == "&Vexlor")
            vexlor = popup->menu();
    ASSERT_NE(vexlor, nullptr);
    vexlor->popup(Frame()->mapToGlobal(QPoint(40, 40)));
    // Mouse moves count only once the popup is on screen, so the test waits for that before
    // pointing at anything.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(vexlor));
    struct Prompt { int id; const char* text; };
    for (Prompt p : {Prompt{ID_ADD_FILES, "Add files to the database"}, Prompt{ID_SET_FONT, "Set the font for file viewer"}}) {
        QAction* action = Frame()->CommandAction(p.id);
        QTest::mouseMove(vexlor, vexlor->actionGeometry(action).center());
        EXPECT_EQ(Frame()->GetStatusText(), p.text);
    }
    vexlor->hide();
    // Hiding the menu must take the last prompt away with it; otherwise the font prompt would
    // still be standing here.
    EXPECT_EQ(Frame()->GetStatusText(), "Ready");

    // The remaining prompts are read from the actions themselves, which needs no open menu.
    EXPECT_EQ(Frame()->CommandAction(ID_SETUP_HELP)->statusTip(), "Setup the Help File for the selection help.");
    EXPECT_EQ(Frame()->CommandAction(ID_HELP_CURRENT)->statusTip(), "Get help on the current selection.");
    EXPECT_EQ(Frame()->CommandAction(ID_FILE_NEW)->statusTip(), "Create a new document");
}

TEST_F(ShellTest, TypedSearchMessageLastsWhileTheTokenListHasTheFocus)
{
    const std::string path = MakeDatabase("db.vxr", {{"a.c", "alpha beta;\n"}});
    Start({QString::fromStdString(path)});
    ASSERT_NE(Active(), nullptr);
    CSplitter* child = Active();
    CTokenListBox& tokens = child->GetTokenView()->ListBox();
    // Clicks the middle of the first reference row. The click goes to the viewport, since that is
    // the widget which receives mouse events in an item view.
    auto clickReferences = [&] {
        CRefListBox& refs = child->GetRefView()->ListBox();
        QTest::mouseClick(refs.viewport(), Qt::LeftButton, {}, refs.visualRect(refs.model()->index(0, 0)).center());
    };
    const std::pair<const char*, std::function<void()>> ways[] = {
        {"Tab", [&] { QTest::keyClick(&tokens, Qt::Key_Tab); }},
        {"a click into the reference list", clickReferences},
    };
    // Both ways run in the same window, so each pass has to bring the focus back to the token list
    // and start its search afresh.
    for (const auto& [name, leave] : ways) {
        child->RestorePaneFocus();
        // Tab is pressed until the token list has the focus, but four times at most, so a broken
        // focus chain ends in the failed assertion below and not in an endless loop.
        for (int i = 0; i < 4 && QApplication::focusWidget() != &tokens; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), &tokens);
        QTest::keyClick(&tokens, Qt::Key_Escape); // an empty search buffer
        QTest::keyClicks(&tokens, "al");
        EXPECT_EQ(Frame()->GetStatusText().toStdString(), "Searching for partial string \"al\"") << name;
        leave();
        EXPECT_NE(QApplication::focusWidget(), &tokens) << name;
        EXPECT_EQ(Frame()->GetStatusText().toStdString(), "Ready") << name;
    }
}

TEST_F(ShellTest, F12AndShiftF12FromTheKeyboardAskAboutTheSelectedToken)
{
    // f is declared and then defined in a.c and called once, from g in b.c. That gives one
    // definition, and one use in one function, as the two captions expect.
    const std::string path = MakeDatabase("db.vxr", {{"a.c", "int f(void);\nint f(void)\n{\n    return 0;\n}\n"},
                                                     {"b.c", "int g(void)\n{\n    return f();\n}\n"}});
    Start({QString::fromStdString(path)});
    ASSERT_NE(Active(), nullptr);
    CSplitter* child = Active();
    CTokenListBox& tokens = child->GetTokenView()->ListBox();
    child->RestorePaneFocus();
    for (int i = 0; i < 4 && QApplication::focusWidget() != &tokens; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), &tokens);
    // Typing the letter selects f by the list's typed search, so the keys that follow have a token
    // to ask about.
    QTest::keyClick(&tokens, Qt::Key_F);
    QTest::keyClick(&tokens, Qt::Key_F12);
    EXPECT_EQ(child->GetRefView()->Caption(), "Definitions of f (1)");
    EXPECT_EQ(child->GetViewer()->GetCurLine(), 1);
    // F12 may have moved the focus, so the second key goes to whichever widget has it now, as a
    // real key press would.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F12, Qt::ShiftModifier);
    EXPECT_EQ(child->GetRefView()->Caption(), "Callers of f (1 use in 1 function)");
}

TEST_F(ShellTest, SetStatusTextIsOnScreenBeforeItReturns)
{
    Start({"-e"});
    // The first label of the status bar is taken as the message pane; the key indicators are
    // labels as well, so their order matters here.
    auto* pane = Frame()->statusBar()->findChildren<QLabel*>().front();
    for (int i = 1; i <= 3; ++i) {
        const std::string text = "Processing step " + std::to_string(i);
        SetStatusText(text);
        // The label is read straight after the call, with no event loop run between, so a message
        // that was merely queued would fail. Long work that never returns to the loop depends on
        // this.
        EXPECT_EQ(pane->text().toStdString(), text) << "no event processed in between";
    }
    // View commands hide and show the bars.
    Frame()->Router().Dispatch(ID_VIEW_STATUS_BAR);
    EXPECT_TRUE(Frame()->statusBar()->isHidden());
    Frame()->Router().Dispatch(ID_VIEW_TOOLBAR);
    EXPECT_TRUE(Frame()->ToolBar()->isHidden());
    // The check mark follows the bar's visibility only when the command states are refreshed, so
    // this has to come before it is read.
    Frame()->UpdateCommandUI();
    EXPECT_FALSE(Frame()->CommandAction(ID_VIEW_TOOLBAR)->isChecked());
    // The same command works as a toggle: the first dispatch hid the status bar, this one brings
    // it back.
    Frame()->Router().Dispatch(ID_VIEW_STATUS_BAR);
    EXPECT_FALSE(Frame()->statusBar()->isHidden());
}

/// A widget inside a pane that handles a few commands, to watch the route.
class RecordingTarget : public QWidget, public CCmdTarget {
public:
    explicit RecordingTarget(QWidget* parent) : QWidget(parent) { setFocusPolicy(Qt::StrongFocus); }
    // Each of these commands also has a handler further along the route, in the child window or
    // the application, so the test can tell who was asked first.
    bool Handles(int id) const override { return id == ID_EDIT_COPY || id == ID_FILE_NEW || id == ID_ADD_FILES; }
    bool OnCommand(int id) override
    {
        // Ids are kept in the order of arrival, and returning true claims the command, so that no
        // later handler runs.
        received.push_back(id);
        return true;
    }
    std::vector<int> received;
};

TEST_F(ShellTest, CommandsGoToTheFocusedPaneFirst)
{
    Start();
    CSplitter* child = Active();
    ASSERT_NE(child, nullptr);
    // Being a child of the viewer puts the target at the inner end of the focus chain, ahead of
    // the viewer, the child window and the application.
    auto* target = new RecordingTarget(child->GetViewer()); // owned by the viewer
    target->show();
    target->setFocus();
    ASSERT_TRUE(target->hasFocus());
    const CCmdRouter& router = Frame()->Router();

    EXPECT_TRUE(router.IsEnabled(ID_EDIT_COPY)) << "a pane that handles Copy enables it";
    QTest::keyClick(target, Qt::Key_C, Qt::ControlModifier);
    QTest::keyClick(target, Qt::Key_N, Qt::ControlModifier); // before the application's File New
    router.Dispatch(ID_ADD_FILES);                            // before the child window's Add Files
    EXPECT_EQ(target->received, (std::vector<int>{ID_EDIT_COPY, ID_FILE_NEW, ID_ADD_FILES}));
    EXPECT_EQ(Children().size(), 1u) << "File New never reached the application";

    // Out of the focus chain, the child window and the application answer
    // (the child window copies the focused list's line).
    child->GetTokenView()->setFocus();
    EXPECT_TRUE(router.IsEnabled(ID_EDIT_COPY));
    QTest::keyClick(child->GetTokenView(), Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(Children().size(), 2u);
    // Still the three from before: once the focus is elsewhere, the target is no longer asked,
    // although it still exists and would handle File New.
    EXPECT_EQ(target->received.size(), 3u);
}

TEST_F(ShellTest, HelpOnCurrentItemInAListPaneDoesNothing)
{
    Start();
    CSplitter* child = Active();
    child->GetRefView()->setFocus();
    // The child window's empty handler takes it: no "setup the help file" box.
    EXPECT_TRUE(Frame()->Router().IsEnabled(ID_HELP_CURRENT));
    // The key is sent to the widget that really holds the focus, which may be the list inside the
    // pane and not the pane itself.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1, Qt::AltModifier);
    EXPECT_TRUE(DialogsSeen().empty());
}

TEST_F(ShellTest, HelpOnCurrentItemInTheViewerSearchesTheHelpFile)
{
    const std::string path = MakeDatabase("db.vxr", {{"a.c", "alpha beta;\n"}});
    Start({QString::fromStdString(path)});
    ASSERT_NE(Active(), nullptr);
    Active()->GetViewer()->setFocus();
    // The viewer's own handler runs: with no help file chosen it says so.
    const std::int16_t current = std::exchange(g_helpFiles.m_nCurrent, std::int16_t{-1});
    // Must be set up before the key is sent: the box is modal, so keyClick does not return until
    // something has closed it.
    ExpectMessageBox();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1, Qt::AltModifier);
    // The chosen help file is a global shared by all tests in the program, so the value taken out
    // above is put back before anything is checked.
    g_helpFiles.m_nCurrent = current;
    EXPECT_EQ(MessageTexts(), std::vector<QString>{"You have to setup the helpfile first!"});
}

} // namespace

TEST_F(ShellTest, KeyThatClosesAMessageBoxDoesNotActInTheViewer)
{
    std::string text;
    for (int i = 0; i < 30; ++i)
        text += "alpha alpha alpha;\n";
    const std::string path = MakeDatabase("db.vxr", {{"a.c", text + "gamma;\n"}});
    Start({QString::fromStdString(path)});
    ASSERT_NE(Active(), nullptr);
    CTokenListView* tokens = Active()->GetTokenView();
    tokens->SelectToken(1, true); // "gamma": the viewer's caret goes to it
    FileViewer* viewer = Active()->GetViewer();
    viewer->setFocus();
    QTest::keyClick(viewer, Qt::Key_Up); // the caret on an "alpha"

    // Alt+F1 with no help file: the box is closed by the press of Return; its
    // release reaches the viewer, which looks words up on Return's release.
    const std::int16_t current = std::exchange(g_helpFiles.m_nCurrent, std::int16_t{-1});
    // The handler sends only the press, which leaves the key down when the box closes, as with a
    // real keyboard. A full click would use up the release inside the box.
    ExpectDialog([](QDialog& box) {
        QTest::keyPress(&box, Qt::Key_Return);
        return int{QMessageBox::Ok};
    });
    QTest::keyClick(viewer, Qt::Key_F1, Qt::AltModifier);
    g_helpFiles.m_nCurrent = current;
    ASSERT_EQ(MessageTexts().size(), 1u);
    QTest::keyRelease(viewer, Qt::Key_Return);
    // gamma is entry 1 and alpha entry 0. The caret stands on alpha, so a lookup by the stray
    // release would have moved the selection to 0.
    EXPECT_EQ(tokens->GetCurSel(), 1) << "the release of the key that closed the box looked a word up";

    // The next Return is the viewer's own.
    QTest::keyClick(viewer, Qt::Key_Return);
    // Press and release both reach the viewer this time, so the lookup runs and selects alpha.
    // Without this check, a viewer that ignored Return altogether would pass.
    EXPECT_EQ(tokens->GetCurSel(), 0);
}
