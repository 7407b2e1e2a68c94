/*
 * Holds the program's menus, accelerators, tool-bar layout and command strings as constant tables
 * and looks them up by integer id. The lookups return references to the tables or views of string
 * literals, so callers own nothing and must not free or change what they get. An unknown id gives
 * an empty result rather than an error. The command id alone ties a label, a key, a button and a
 * prompt together, so a new command needs an entry in each table where it should appear. The
 * tables are filled during static initialization, so another source file's static initializer may
 * run before they are ready.
 */
#include "resources/Resources.h"

#include "resources/CommandIds.h"

#include <map>

namespace {

// The part of a label after the tab is only the hint shown to the user. The key itself is listed
// in kAccel2, so a changed shortcut has to be changed in both places.
const std::vector<PopupRes> kMenu2 = {
    {"&File", {
        {"&New\tCtrl+N", ID_FILE_NEW},
        {"&Open...\tCtrl+O", ID_FILE_OPEN},
        {"", 0},
        {"Recent File", ID_FILE_MRU_FILE1},
        {"", 0},
        {"E&xit", ID_APP_EXIT},
    }},
    {"&View", {
        {"&Toolbar", ID_VIEW_TOOLBAR},
        {"&Status Bar", ID_VIEW_STATUS_BAR},
    }},
    {"&Help", {
        {"&About VEXLOR...", ID_APP_ABOUT},
    }},
};

// Repeats every item of kMenu2 instead of building on it, so an edit to a shared item such as New
// or Exit must be made in both tables.
const std::vector<PopupRes> kMenu3 = {
    {"&File", {
        {"&New\tCtrl+N", ID_FILE_NEW},
        {"&Open...\tCtrl+O", ID_FILE_OPEN},
        {"&Close", ID_FILE_CLOSE},
        {"&Save\tCtrl+S", ID_FILE_SAVE},
        {"Save &As...", ID_FILE_SAVE_AS},
        {"", 0},
        {"Recent File", ID_FILE_MRU_FILE1},
        {"", 0},
        {"E&xit", ID_APP_EXIT},
    }},
    {"&View", {
        {"&Toolbar", ID_VIEW_TOOLBAR},
        {"&Status Bar", ID_VIEW_STATUS_BAR},
        {"", 0},
        {"&Line Numbers", ID_VIEW_LINE_NUMBERS},
    }},
    {"&Window", {
        {"&New Window", ID_WINDOW_NEW},
        {"&Cascade", ID_WINDOW_CASCADE},
        {"&Tile", ID_WINDOW_TILE_HORZ},
        {"&Arrange Icons", ID_WINDOW_ARRANGE},
    }},
    {"&Vexlor", {
        {"&Add Files", ID_ADD_FILES},
        {"&Refresh\tF5", ID_REFRESH},
        {"&Watch Files", ID_WATCH_FILES},
        {"&Font", ID_SET_FONT},
        {"", 0},
        {"&Back\tAlt+Left", ID_NAV_BACK},
        {"For&ward\tAlt+Right", ID_NAV_FORWARD},
        {"", 0},
        {"&Copy\tCtrl+C", ID_EDIT_COPY},
        {"F&ind...\tCtrl+F", ID_EDIT_FIND},
        {"Find &Next\tF3", ID_EDIT_FIND_NEXT},
        {"Find &Previous\tShift+F3", ID_EDIT_FIND_PREV},
        {"&Go to Line...\tCtrl+G", ID_GOTO_LINE},
        {"", 0},
        {"Go to &Definition\tF12", ID_GOTO_DEFINITION},
        {"Ca&llers\tShift+F12", ID_SHOW_CALLERS},
        {"Incl&uded By", ID_INCLUDED_BY},
        {"Call &Graph\tCtrl+F12", ID_CALL_GRAPH},
        {"", 0},
        {"&Open in Editor\tCtrl+E", ID_OPEN_IN_EDITOR},
        {"Set &Editor...", ID_SET_EDITOR},
    }},
    {"&Help", {
        {"&About VEXLOR...", ID_APP_ABOUT},
        {"&Setup Help File", ID_SETUP_HELP},
        {"&Help On Current item Alt-F1", ID_HELP_CURRENT},
    }},
};

// A command may have several keys: Ctrl+C and Ctrl+Ins both carry ID_EDIT_COPY. Each key stands
// here once, which keeps its command unambiguous. Commands that only kMenu3 shows, such as
// ID_REFRESH on F5, have their keys here too, because LoadAccelTable gives the child window's id
// an empty table.
const std::vector<AccelRes> kAccel2 = {
    {"Ctrl+N", ID_FILE_NEW},
    {"Ctrl+O", ID_FILE_OPEN},
    {"Ctrl+S", ID_FILE_SAVE},
    {"Ctrl+C", ID_EDIT_COPY},
    {"Ctrl+Ins", ID_EDIT_COPY},
    {"Ctrl+X", ID_EDIT_CUT},
    {"Shift+Del", ID_EDIT_CUT},
    {"Ctrl+V", ID_EDIT_PASTE},
    {"Shift+Ins", ID_EDIT_PASTE},
    {"Ctrl+Z", ID_EDIT_UNDO},
    {"Alt+Backspace", ID_EDIT_UNDO},
    {"Alt+F1", ID_HELP_CURRENT},
    {"F6", ID_NEXT_PANE},
    {"Shift+F6", ID_PREV_PANE},
    {"Alt+Left", ID_NAV_BACK},
    {"Alt+Right", ID_NAV_FORWARD},
    {"Back", ID_NAV_BACK},
    {"Forward", ID_NAV_FORWARD},
    {"Ctrl+F", ID_EDIT_FIND},
    {"F3", ID_EDIT_FIND_NEXT},
    {"Shift+F3", ID_EDIT_FIND_PREV},
    {"Ctrl+G", ID_GOTO_LINE},
    {"Ctrl+E", ID_OPEN_IN_EDITOR},
    {"F5", ID_REFRESH},
    {"F12", ID_GOTO_DEFINITION},
    {"Shift+F12", ID_SHOW_CALLERS},
    {"Ctrl+F12", ID_CALL_GRAPH},
};

// ID_FILE_PRINT has no item in either menu and no key in kAccel2, so this button is its only entry
// in the layout tables.
const std::vector<int> kToolBar2 = {
    ID_FILE_NEW, ID_FILE_OPEN, ID_FILE_SAVE, 0,
    ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_PASTE, 0,
    ID_FILE_PRINT, ID_APP_ABOUT,
};

// Command strings read "prompt\ntool tip".
const std::map<int, std::string_view> kStrings = {
    {IDS_MAINFRAME_TITLE, "Tessaly"},
    {IDS_DOCSTRING, "\nVexlor\nVEXLOR Document\nVEXLOR Files (*.vxr)\n.vxr\nVexlorFileType\nVEXLOR File Type"},
    {AFX_IDS_APP_TITLE, "Tessaly"},
    {AFX_IDS_IDLEMESSAGE, "Ready"},
    {IDS_ABOUT_CAPTION, "About VEXLOR"},
    {IDS_ABOUT_VERSION, "Tessaly Version 1.0"},

    {ID_ADD_FILES, "Add files to the database\nAdd Files"},
    {ID_SET_FONT, "Set the font for file viewer\nFont"},
    {ID_SETUP_HELP, "Setup the Help File for the selection help.\nSetup Help File"},
    {ID_HELP_CURRENT, "Get help on the current selection.\nHelp On Current Item"},

    {ID_FILE_NEW, "Create a new document\nNew"},
    {ID_FILE_OPEN, "Open an existing document\nOpen"},
    {ID_FILE_CLOSE, "Close the active document\nClose"},
    {ID_FILE_SAVE, "Save the active document\nSave"},
    {ID_FILE_SAVE_AS, "Save the active document with a new name\nSave As"},
    {ID_FILE_PRINT, "Print the active document\nPrint"},
    {ID_FILE_MRU_FILE1, "Open this document"},
    {ID_FILE_MRU_FILE1 + 1, "Open this document"},
    {ID_FILE_MRU_FILE1 + 2, "Open this document"},
    {ID_FILE_MRU_FILE1 + 3, "Open this document"},
    {ID_EDIT_COPY, "Copy the selection and put it on the Clipboard\nCopy"},
    {ID_EDIT_CUT, "Cut the selection and put it on the Clipboard\nCut"},
    {ID_EDIT_PASTE, "Insert Clipboard contents\nPaste"},
    {ID_EDIT_UNDO, "Undo the last action\nUndo"},
    {ID_WINDOW_NEW, "Open another window for the active document\nNew Window"},
    {ID_WINDOW_ARRANGE, "Arrange icons at the bottom of the window\nArrange Icons"},
    {ID_WINDOW_CASCADE, "Arrange windows so they overlap\nCascade Windows"},
    {ID_WINDOW_TILE_HORZ, "Arrange windows as non-overlapping tiles\nTile Windows"},
    {ID_APP_ABOUT, "Display program information, version number and copyright\nAbout"},
    {ID_APP_EXIT, "Quit the application; prompts to save documents\nExit"},
    {ID_NEXT_PANE, "Switch to the next window pane\nNext Pane"},
    {ID_PREV_PANE, "Switch back to the previous window pane\nPrevious Pane"},
    {ID_VIEW_TOOLBAR, "Show or hide the toolbar\nToggle ToolBar"},
    {ID_VIEW_STATUS_BAR, "Show or hide the status bar\nToggle StatusBar"},

    {ID_NAV_BACK, "Go back to the place shown before\nBack"},
    {ID_NAV_FORWARD, "Go forward to the place shown after\nForward"},
    {ID_EDIT_FIND, "Find text in the file shown\nFind"},
    {ID_EDIT_FIND_NEXT, "Find the next match\nFind Next"},
    {ID_EDIT_FIND_PREV, "Find the previous match\nFind Previous"},
    {ID_GOTO_LINE, "Go to a line of the file shown\nGo to Line"},
    {ID_OPEN_IN_EDITOR, "Open the file shown at the caret's line in your editor\nOpen in Editor"},
    {ID_SET_EDITOR, "Set the command that opens a file in your editor\nSet Editor"},
    {ID_VIEW_LINE_NUMBERS, "Show or hide the line numbers of the viewer\nLine Numbers"},
    {ID_REFRESH, "Scan again the files that changed and drop those that are gone\nRefresh"},
    {ID_WATCH_FILES, "Refresh by itself when a file of the database is saved\nWatch Files"},
    {ID_GOTO_DEFINITION, "Show the definition of the word at the caret or the selected token; again: the next one\nGo to Definition"},
    {ID_SHOW_CALLERS, "List the functions whose bodies use the word at the caret or the selected token\nCallers"},
    {ID_CALL_GRAPH, "Draw who calls the word at the caret or the selected token, and what it calls\nCall Graph"},
    {ID_INCLUDED_BY, "List the files that include the file shown\nIncluded By"},
};

// The loaders return references, so the empty result for an unknown id must be an object that
// outlives the call; a temporary would dangle.
const std::vector<PopupRes> kNoMenu;
const std::vector<AccelRes> kNoAccel;
const std::vector<int> kNoToolBar;

/// Field index of a newline-separated string; empty when it has fewer fields.
std::string_view Field(std::string_view s, int index)
{
    // Each pass drops one field together with its newline. For "Create a new document\nNew" and
    // index 1, one pass leaves "New"; index 0 skips the loop and keeps the whole string.
    for (; index > 0; --index) {
        auto nl = s.find('\n');
        if (nl == std::string_view::npos)
            return {};
        // When the newline is the last character, nl + 1 equals the size, which remove_prefix
        // allows; the field after it is then empty.
        s.remove_prefix(nl + 1);
    }
    // In the last field find gives npos, and substr then takes all that is left.
    return s.substr(0, s.find('\n'));
}

} // namespace

const std::vector<PopupRes>& LoadMenu(int id)
{
    // These ids are resource ids; a command id passed by mistake falls through to the empty menu.
    switch (id) {
    case IDR_MAINFRAME: return kMenu2;
    case IDR_VEXLORTYPE: return kMenu3;
    default: return kNoMenu;
    }
}

const std::vector<AccelRes>& LoadAccelTable(int id)
{
    return id == IDR_MAINFRAME ? kAccel2 : kNoAccel;
}

const std::vector<int>& LoadToolBar(int id)
{
    return id == IDR_MAINFRAME ? kToolBar2 : kNoToolBar;
}

std::string_view LoadString(int id)
{
    auto it = kStrings.find(id);
    // The id is looked up among command ids and StringId values alike, so the two sets must not
    // overlap: a map keeps just one entry per key, and a second one in the initializer would be
    // dropped silently.
    return it == kStrings.end() ? std::string_view() : it->second;
}

std::string_view CommandPrompt(int id)
{
    // The view ends at the newline inside the literal, not at a terminating zero, so its length
    // must be used: data() read as a C string would run on into the tool tip.
    return Field(LoadString(id), 0);
}

std::string_view CommandTip(int id)
{
    // A string without a newline has no second field, so the recent-file ids, whose text is just
    // "Open this document", give an empty tip.
    return Field(LoadString(id), 1);
}
