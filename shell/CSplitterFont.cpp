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
#include <QFontInfo>
#include <QListView>
#include <QStringListModel>

namespace {

/// font as the dialog can show it: the family and the style the system
/// actually uses. A QFont without a style name makes the dialog guess the
/// style from weight and slant, and families whose regular style is not
/// called "Normal" or "Regular" (DejaVu's "Book") then open on another style.
QFont FontAsDialogEntry(const QFont& font)
{
    const QFontInfo info(font);
    QFont entry = font;
    entry.setFamilies({info.family()});
    entry.setStyleName(info.styleName());
    return entry;
}

/// Takes out of the dialog's family list the families the grid cannot use.
/// The dialog's own filter asks only whether a family is fixed pitch by name,
/// and lets through a generic alias ("Monospace") that resolves to a font
/// Qt draws as proportional.
void KeepFixedPitchFamilies(QFontDialog& dlg)
{
    const QString current = QFontInfo(dlg.currentFont()).family();
    for (QListView* list : dlg.findChildren<QListView*>()) {
        auto* model = qobject_cast<QStringListModel*>(list->model());
        if (!model || !model->stringList().contains(current))
            continue; // the style and size lists
        // Row by row, so that the row chosen stays chosen.
        for (int row = model->rowCount() - 1; row >= 0; --row)
            if (!IsFixedPitchFamily(model->index(row).data().toString()))
                model->removeRows(row, 1);
        return;
    }
}

} // namespace

void CSplitter::OnSetFont()
{
    // Fixed-pitch fonts only; the widget dialog, so that every run goes
    // through the modal hook. No parent window: the dialog stands on its own,
    // not over this child window. The dialog fills its family list when it
    // is made; setCurrentFont after the options fills it again, filtered.
    QFontDialog dlg;
    dlg.setOptions(QFontDialog::MonospacedFonts | QFontDialog::DontUseNativeDialog);
    dlg.setCurrentFont(FontAsDialogEntry(*g_fontView.Font()));
    KeepFixedPitchFamilies(dlg);
    // What the dialog shows for the font in effect: OK on it keeps the
    // description as it is (the dialog's sizes are whole points, so a round
    // trip through it could move the height by a pixel).
    const QFont offered = dlg.currentFont();
    if (RunModal(dlg) == QDialog::Accepted && dlg.currentFont() != offered) {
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
