// Help commands of the child window: Setup Help File (ID_SETUP_HELP) and help
// on a word (the viewer's and the token list's ID_HELP_CURRENT end here).
#include "shell/CSplitter.h"

#include "dialogs/CHelpSetupDialog.h"
#include "help/CHelpFileList.h"
#include "platform/core/MessageBox.h"
#include "platform/core/StatusText.h"
#include "platform/qt/WinHelp.h"

#include <string>

void CSplitter::OnSetupHelpFile()
{
    // The result is not looked at: every change is already in the list.
    CHelpSetupDialog dlg;
    dlg.m_pHelpFiles = &g_helpFiles;
    dlg.DoModal();
}

void CSplitter::HelpOnWord(const char* text)
{
    if (!text || !*text)
        return;
    const char* current = g_helpFiles.GetCurrent();
    if (!current) {
        ShowMessage("You have to setup the helpfile first!");
        return;
    }
    const std::string helpFile = current;
    const std::string word = text; // the caller's buffer may change while the help engine runs
    WinHelp(this, QString::fromStdString(helpFile), HELP_PARTIALKEY, QString::fromStdString(word));
    // Built in a string: a long word or path cannot overrun it. The status
    // text is set whatever the help engine made of the search.
    SetStatusText("Search \"" + word + "\" in <" + helpFile + ">.");
}
