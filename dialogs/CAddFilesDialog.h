// The Add Files dialog: an open-file dialog in which the user collects files
// from any number of directories, with any of the file-type filters, into a
// sorted list of chosen files. The layout: file name box, file list
// (extended selection), directory tree, file types; below them the chosen
// list with Add and Delete; OK and Cancel.
//
// OK adds the files selected in the file list (each joined to the current
// directory) and ends the dialog; Add does the same and keeps it open; Add
// Folder adds every file of the chosen type below the current directory.
// After Accepted, m_chosenPaths holds the chosen full paths in list order.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

#include <string>
#include <vector>

class CFlatRowsModel;
class QComboBox;
class QFileSystemModel;
class QLabel;
class QLineEdit;
class QListView;
class QListWidget;
class QPushButton;

class CAddFilesDialog : public QDialog {
    Q_OBJECT
public:
    explicit CAddFilesDialog(QWidget* parent = nullptr);
    ~CAddFilesDialog() override;

    /// The chosen paths, filled when the dialog is confirmed.
    std::vector<std::string> m_chosenPaths;

    /// The file types offered, as (description, patterns separated by "; ").
    struct FileType {
        const char* description;
        const char* patterns;
    };
    static const FileType FILE_TYPES[3];

    // ---- the dialog's state (the command reads it; tests drive it) --------
    QString CurrentDirectory() const { return m_strDirectory; }
    void SetCurrentDirectory(const QString& path);
    /// Shows only the files of FILE_TYPES[index].
    void SetFileType(int index);
    /// The files listed for the current directory and type (those loaded so far).
    QStringList ListedFiles() const;
    /// Selects the listed files with these names, adding to the selection;
    /// false if one of them is not listed.
    bool SelectFiles(const QStringList& names);
    /// The chosen list's entries, in list order.
    QStringList ChosenPaths() const;

    QLineEdit* FileNameBox() const { return m_pFileName; }
    QListView* FileList() const { return m_pFileList; }
    QListView* DirectoryList() const { return m_pDirectoryList; }
    QListWidget* ChosenList() const { return m_listChosen; }
    QComboBox* FileTypeBox() const { return m_pFileType; }
    QPushButton* AddButton() const { return m_btnAdd; }
    QPushButton* AddFolderButton() const { return m_btnAddFolder; }
    QPushButton* DeleteButton() const { return m_btnDelete; }
    QPushButton* OkButton() const { return m_pOk; }
    QPushButton* CancelButton() const { return m_pCancel; }

    // ---- the handlers -----------------------------------------------------
    /// OK (and Add): adds the selection to the chosen list; ends the dialog
    /// unless Add is at work.
    void OnOK();
    /// True refuses the name: the dialog stays open while Add is at work.
    bool OnFileNameOK() const { return m_bAdding; }
    void OnAdd();
    /// Every file below the current directory matching the file type (the
    /// C and C++ types of folders for the default type), recursively; inside
    /// a Git work tree what Git ignores is left out, outside one hidden
    /// folders are skipped. The dialog stays open.
    void OnAddFolder();
    void OnDelete();
    /// saving: the chosen list becomes m_chosenPaths.
    void DoDataExchange(bool saving);

private:
    /// What the file name box asked for when OK was pressed.
    struct NameBox {
        enum Kind { Empty, Navigated, File, Refused } kind = Empty;
        QString path; ///< for File: the full path of the existing file named
    };
    /// The open-file dialog's own handling of the name box: a pattern becomes
    /// the filter, a directory the current directory, a file name must exist.
    NameBox CheckFileNameBox();
    /// Writes the names of the selected files into the name box.
    void ShowSelectionInNameBox();
    /// The files selected in the file list, as full paths, in list order.
    QStringList SelectedPaths() const;
    /// Adds each path to the chosen list unless it is there (exact
    /// comparison), sorted in place without regard to case.
    void AddChosen(QStringList paths);
    void SetNameFilters(const QStringList& patterns);
    void BuildControls();

    QFileSystemModel* m_pFiles;       ///< files of the current directory
    QFileSystemModel* m_pDirectories; ///< directories only
    CFlatRowsModel* m_pFileRows;      ///< the current directory's files, as the file list's rows
    CFlatRowsModel* m_pDirectoryRows; ///< its subdirectories and "..", as the directory list's rows
    QLineEdit* m_pFileName;
    QListView* m_pFileList;
    QLabel* m_pDirectoryLabel;
    QListView* m_pDirectoryList;   ///< subdirectories of the current one, and ".."
    QComboBox* m_pFileType;
    QPushButton* m_pOk;
    QPushButton* m_pCancel;
    QPushButton* m_btnDelete;
    QPushButton* m_btnAdd;
    QPushButton* m_btnAddFolder;
    QListWidget* m_listChosen;
    QString m_strDirectory;  ///< absolute path of the directory listed
    QString m_strSelectionText; ///< what the selection last wrote into the name box
    QStringList m_patterns;  ///< the file list's name filters
    bool m_bAdding = false;  ///< true only while Add runs the OK processing
};
