/*
 * Shows the entries of a help file list in a list box and writes the user's changes straight back
 * to it. The box mirrors the list row for row, so a row number serves directly as m_nCurrent.
 * Changes made by code are kept silent with signal blockers, which leaves OnSelChangeFile to hear
 * only the user's choices. m_pHelpFiles must be set before DoModal, which fills the box and then
 * runs the dialog.
 */
#include "dialogs/CHelpSetupDialog.h"

#include "help/CHelpFileList.h"
#include "platform/qt/ModalHook.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>

// Qt help files first: they are what the help engine reads.
const char* const kHelpFileFilter =
    "Qt Help Files (*.qch);;Window Help Files (*.hlp);;All Files (*.*)";

CHelpSetupDialog::CHelpSetupDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Help Setup"));

    m_listFiles = new QListWidget;
    m_listFiles->setSelectionMode(QAbstractItemView::SingleSelection);
    m_listFiles->setMinimumWidth(400);
    auto* ok = new QPushButton(QStringLiteral("&OK"));
    auto* cancel = new QPushButton(QStringLiteral("&Cancel"));
    m_btnAdd = new QPushButton(QStringLiteral("&Add New File"));
    ok->setDefault(true);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addWidget(m_btnAdd);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Select the help file:")));
    layout->addWidget(m_listFiles);
    layout->addLayout(buttons);

    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_btnAdd, &QPushButton::clicked, this, &CHelpSetupDialog::OnAddNewFile);
    connect(m_listFiles, &QListWidget::itemSelectionChanged, this, &CHelpSetupDialog::OnSelChangeFile);
}

int CHelpSetupDialog::DoModal()
{
    DoDataExchange();
    return RunModal(*this);
}

void CHelpSetupDialog::DoDataExchange()
{
    // Clearing a box with a selected row would otherwise call OnSelChangeFile, which would set
    // m_nCurrent to -1 before it is read below.
    const QSignalBlocker quiet(m_listFiles);
    m_listFiles->clear();
    for (std::int16_t i = 0; i < m_pHelpFiles->GetCount(); ++i)
        m_listFiles->addItem(QString::fromUtf8(m_pHelpFiles->Path(i)));
    // An index beyond the entries selects nothing: 3 with two entries gives -1.
    SelectRow(m_pHelpFiles->m_nCurrent < m_listFiles->count() ? m_pHelpFiles->m_nCurrent : -1);
}

void CHelpSetupDialog::OnSelChangeFile()
{
    const QList<QListWidgetItem*> selected = m_listFiles->selectedItems();
    // With nothing selected the list has no current file, stored as -1.
    m_pHelpFiles->m_nCurrent =
        static_cast<std::int16_t>(selected.isEmpty() ? -1 : m_listFiles->row(selected.front()));
}

void CHelpSetupDialog::OnAddNewFile()
{
    QFileDialog dlg(nullptr, QStringLiteral("Open"), QString(), QString::fromLatin1(kHelpFileFilter));
    dlg.setOption(QFileDialog::DontUseNativeDialog); // so that every run goes through the modal hook
    dlg.setAcceptMode(QFileDialog::AcceptOpen);
    dlg.setFileMode(QFileDialog::ExistingFile);
    dlg.setDefaultSuffix(QStringLiteral("qch"));
    if (RunModal(dlg) != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return;

    // Made absolute so that the duplicate check compares paths of the same form.
    const QString path = QFileInfo(dlg.selectedFiles().front()).absoluteFilePath();
    // The file system is case-sensitive: only the very same path is a duplicate.
    if (!m_listFiles->findItems(path, Qt::MatchExactly | Qt::MatchCaseSensitive).isEmpty())
        return;
    if (!m_pHelpFiles->Add(path.toUtf8().constData()))
        return; // the list is full; the list box must keep mirroring it
    m_listFiles->addItem(path);
    // The new entry is the last one: with three entries before, the count is now 4 and the row 3.
    const int row = m_listFiles->count() - 1;
    SelectRow(row);
    // Written by hand because SelectRow blocks the signal that would have done it through
    // OnSelChangeFile.
    m_pHelpFiles->m_nCurrent = static_cast<std::int16_t>(row);
}

void CHelpSetupDialog::SelectRow(int row)
{
    // May nest inside the blocker of DoDataExchange: on leaving, it restores the earlier blocked
    // state instead of unblocking.
    const QSignalBlocker quiet(m_listFiles);
    m_listFiles->clearSelection();
    m_listFiles->setCurrentRow(row); // -1: no current entry, nothing selected
}
