// The program's resources as data: the menus of the main frame and of the
// child window, the accelerators, the tool-bar layout, and the string table (titles, the document
// string, the idle message and the prompt of every command). The windows
// read these tables; no menu text or prompt is written anywhere else.
#pragma once

#include <string>
#include <string_view>
#include <vector>

/// One entry of a popup menu: a command, or a separator (id 0, empty text).
struct MenuItemRes {
    const char* text; ///< with '&' mnemonic and "\t" shortcut hint, as shown
    int id;           ///< command id; 0 for a separator
};

struct PopupRes {
    const char* text;               ///< "&File", "&View", ...
    std::vector<MenuItemRes> items;
};

/// One accelerator: a key in the portable text form of QKeySequence.
struct AccelRes {
    const char* key; ///< "Ctrl+N", "Shift+Del", "Alt+Backspace", "F6"
    int id;
};

/// The menu of IDR_MAINFRAME (no database open) or IDR_VEXLORTYPE (a child
/// window active); empty for other ids.
const std::vector<PopupRes>& LoadMenu(int id);
/// The accelerators of IDR_MAINFRAME; empty for other ids.
const std::vector<AccelRes>& LoadAccelTable(int id);
/// The tool bar of IDR_MAINFRAME: command ids in button order, 0 for a separator.
const std::vector<int>& LoadToolBar(int id);

/// String id of the string table; empty when there is none.
std::string_view LoadString(int id);
/// The prompt shown in the status line while a command's menu item is
/// highlighted (the string's first line); empty when there is none.
std::string_view CommandPrompt(int id);
/// The tool tip of a command (the string's second line).
std::string_view CommandTip(int id);

/// String ids of the string table that are not command prompts.
enum StringId : int {
    IDS_MAINFRAME_TITLE = 2,    ///< "Tessaly"
    IDS_DOCSTRING = 3,          ///< document string of the one document type
    AFX_IDS_APP_TITLE = 57344,  ///< "Tessaly": message-box captions
    AFX_IDS_IDLEMESSAGE = 57345,///< "Ready"
    IDS_ABOUT_CAPTION = 61002,  ///< "About VEXLOR" (the About box's caption)
    IDS_ABOUT_VERSION = 61003,  ///< "Tessaly Version 1.0" (the About box's version line)
};
