// The command ids every menu item, accelerator and tool-bar button carries,
// and the resource ids the program reads. The numbers are part of what the
// program shows and keeps: the command ids name the commands in menus and
// tests, and IDR_MAINFRAME and IDR_VEXLORTYPE key the tables of
// resources/Resources.cpp.
#pragma once

enum CommandId : int {
    ID_ADD_FILES = 32768,       ///< "&Add Files" (child window)
    ID_SET_FONT = 32769,        ///< "&Font" (child window)
    ID_SETUP_HELP = 32770,      ///< "&Setup Help File" (child window)
    ID_HELP_CURRENT = 32771,    ///< "&Help On Current item Alt-F1"

    // Reading comfort: back and forward, find, go to line, the editor, line numbers.
    ID_NAV_BACK = 33100,        ///< Alt+Left
    ID_NAV_FORWARD = 33101,     ///< Alt+Right
    ID_EDIT_FIND = 33102,       ///< Ctrl+F
    ID_EDIT_FIND_NEXT = 33103,  ///< F3
    ID_EDIT_FIND_PREV = 33104,  ///< Shift+F3
    ID_GOTO_LINE = 33105,       ///< Ctrl+G
    ID_OPEN_IN_EDITOR = 33106,  ///< Ctrl+E
    ID_SET_EDITOR = 33107,
    ID_VIEW_LINE_NUMBERS = 33108,

    // Staying current with the source files.
    ID_REFRESH = 33140,         ///< F5: scan again what changed
    ID_WATCH_FILES = 33141,     ///< check item: refresh by itself when a file is saved

    // What a name means: its definitions, its callers, the files including a header.
    ID_GOTO_DEFINITION = 33200, ///< F12
    ID_SHOW_CALLERS = 33201,    ///< Shift+F12
    ID_INCLUDED_BY = 33202,
    ID_CALL_GRAPH = 33203,      ///< Ctrl+F12: the call graph window

    ID_FILE_NEW = 57600,
    ID_FILE_OPEN = 57601,
    ID_FILE_CLOSE = 57602,
    ID_FILE_SAVE = 57603,
    ID_FILE_SAVE_AS = 57604,
    ID_FILE_PRINT = 57607,
    ID_FILE_MRU_FILE1 = 57616,  ///< recent files: 57616 .. 57619
    ID_EDIT_COPY = 57634,
    ID_EDIT_CUT = 57635,
    ID_EDIT_PASTE = 57637,
    ID_EDIT_UNDO = 57643,
    ID_WINDOW_NEW = 57648,
    ID_WINDOW_ARRANGE = 57649,
    ID_WINDOW_CASCADE = 57650,
    ID_WINDOW_TILE_HORZ = 57651,
    ID_APP_ABOUT = 57664,
    ID_APP_EXIT = 57665,
    ID_NEXT_PANE = 57680,       ///< F6
    ID_PREV_PANE = 57681,       ///< Shift+F6
    ID_VIEW_TOOLBAR = 59392,
    ID_VIEW_STATUS_BAR = 59393,
};

enum ResourceId : int {
    IDR_MAINFRAME = 2,          ///< the main frame: its menu (no database open), accelerators, title, icon, tool bar
    IDR_VEXLORTYPE = 3,         ///< a database's child window: its menu (when active) and document string
    IDD_ABOUTBOX = 100,
    IDD_ADD_FILES = 102,
    IDD_HELP_SETUP = 104,
};
