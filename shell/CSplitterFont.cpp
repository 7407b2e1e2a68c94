// The Font command of the child window (ID_SET_FONT): the font dialog on
// the font in effect, then this window's panes re-fonted and repainted.
//
// Other windows are not touched: their panes keep g_fontView.Font(), whose
// object now holds the new font, so they draw with it from their next paint.
#include "shell/CSplitter.h"

#include "font/ViewerFont.h"
#include "lists/CHistListView.h"
#include "lists/CRefListView.h"
#include "lists/CTokenListView.h"
#include "platform/qt/ModalHook.h"
#include "viewer/FileViewer.h"

#include <QFontDialog>

void CSplitter::OnSetFont()
{
    // Fixed-pitch fonts only; the widget dialog, so that every run goes
    // through the modal hook. No parent window: the dialog stands on its own,
    // not over this child window.
    QFontDialog dlg(*g_fontView.Font());
    dlg.setOptions(QFontDialog::MonospacedFonts | QFontDialog::DontUseNativeDialog);
    if (RunModal(dlg) == QDialog::Accepted) {
        g_lfView = LogFontFromFont(dlg.currentFont(), g_lfView);
        g_fontView.CreateFontIndirect(g_lfView);
    }

    // After Cancel as well: the panes get the font again and are repainted.
    const QFont* font = g_fontView.Font();
    m_pTokenView->SetListFont(font); // also makes its items one line of the font high
    m_pRefView->SetListFont(font);
    m_pHistView->SetListFont(font);
    m_pViewer->SetFont(font);
    repaint();
}
