// The Help Setup dialog (IDD_HELP_SETUP): the paths of the application's help
// file list, the current one selected, and a button that adds a file. Every
// change goes straight into the list, so OK and Cancel both keep it.
#pragma once

#include <QDialog>

class CHelpFileList;
class QListWidget;
class QPushButton;

class CHelpSetupDialog : public QDialog {
    Q_OBJECT
public:
    explicit CHelpSetupDialog(QWidget* parent = nullptr);

    /// Fills the list box and runs the dialog (through the modal hook).
    int DoModal();

    /// Loading direction only: the list box gets the paths of m_pHelpFiles in
    /// order, and the entry at m_nCurrent is selected (none when there is none).
    void DoDataExchange();
    /// Button 112: a file dialog; a path not listed yet is appended and made current.
    void OnAddNewFile();
    /// The user's selection in the list box becomes the current help file.
    void OnSelChangeFile();

    QListWidget* ListFiles() const { return m_listFiles; }
    QPushButton* AddButton() const { return m_btnAdd; }

    CHelpFileList* m_pHelpFiles = nullptr; ///< the list it edits; set before the dialog runs

private:
    /// Selects row (-1: none) without reporting it as the user's choice.
    void SelectRow(int row);

    QListWidget* m_listFiles = nullptr; ///< control 113
    QPushButton* m_btnAdd = nullptr;    ///< control 112
};

/// The filter of Add New File's file dialog, in the order offered.
extern const char* const kHelpFileFilter;
