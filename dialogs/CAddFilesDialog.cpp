#include "dialogs/CAddFilesDialog.h"

#include "dialogs/CFlatRowsModel.h"
#include "platform/core/MessageBox.h"
#include "platform/core/WaitCursor.h"
#include "indexer/SourceFolders.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPushButton>

#include <algorithm>

const CAddFilesDialog::FileType CAddFilesDialog::FILE_TYPES[3] = {
    {"C, C++ Files (*.c, *.cpp, *.h)", "*.c; *.cpp; *.h"},
    {"h files (*.h)", "*.h"},
    {"All Files (*.*)", "*.*"},
};

namespace {

/// The dialog's layout is given in dialog units: a quarter of the font's average
/// character width across, an eighth of its height down.
class DialogUnits {
public:
    explicit DialogUnits(const QFont& font)
        : m_x(QFontMetrics(font).averageCharWidth()), m_y(QFontMetrics(font).height()) {}
    QRect Rect(int x, int y, int w, int h) const
    {
        return QRect(x * m_x / 4, y * m_y / 8, w * m_x / 4, h * m_y / 8);
    }

private:
    int m_x;
    int m_y;
};

bool IsPattern(const QString& text)
{
    return text.contains(u'*') || text.contains(u'?');
}

/// "*.c; *.cpp; *.h" as name filters. "*.*" meant every file on the old
/// platform; here a name need not contain a dot, so it becomes "*".
QStringList PatternsOf(const QString& text)
{
    QStringList patterns;
    for (const QString& part : text.split(u';', Qt::SkipEmptyParts)) {
        const QString pattern = part.trimmed();
        patterns << (pattern == QLatin1String("*.*") ? QStringLiteral("*") : pattern);
    }
    return patterns;
}

} // namespace

CAddFilesDialog::CAddFilesDialog(QWidget* parent)
    : QDialog(parent),
      m_pFiles(new QFileSystemModel(this)),
      m_pDirectories(new QFileSystemModel(this)),
      m_pFileRows(new CFlatRowsModel(this)),
      m_pDirectoryRows(new CFlatRowsModel(this))
{
    setWindowTitle(QStringLiteral("Open"));
    m_pFiles->setFilter(QDir::Files | QDir::NoDotAndDotDot);
    m_pFiles->setNameFilterDisables(false); // hide what the filter rejects
    m_pFiles->setReadOnly(true);
    // The current directory's subdirectories and ".." to go up: a flat list,
    // readable in the dialog's narrow column, unlike a tree from "/".
    m_pDirectories->setFilter(QDir::AllDirs | QDir::NoDot);
    m_pDirectories->setReadOnly(true);
    m_pFileRows->setSourceModel(m_pFiles);
    m_pDirectoryRows->setSourceModel(m_pDirectories);
    BuildControls();
    SetFileType(0);
    SetCurrentDirectory(QDir::currentPath());
}

CAddFilesDialog::~CAddFilesDialog() = default;

void CAddFilesDialog::BuildControls()
{
    const DialogUnits du(font());
    auto place = [&](QWidget* w, int x, int y, int cx, int cy) { w->setGeometry(du.Rect(x, y, cx, cy)); };

    auto* nameLabel = new QLabel(QStringLiteral("File &Name:"), this);
    m_pFileName = new QLineEdit(this);
    nameLabel->setBuddy(m_pFileName);
    m_pFileList = new QListView(this);
    m_pFileList->setModel(m_pFileRows);
    m_pFileList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_pFileList->setEditTriggers(QAbstractItemView::NoEditTriggers);

    auto* dirsLabel = new QLabel(QStringLiteral("&Directories:"), this);
    m_pDirectoryLabel = new QLabel(this);
    m_pDirectoryList = new QListView(this);
    m_pDirectoryList->setModel(m_pDirectoryRows);
    m_pDirectoryList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dirsLabel->setBuddy(m_pDirectoryList);

    auto* typeLabel = new QLabel(QStringLiteral("List Files of &Type:"), this);
    m_pFileType = new QComboBox(this);
    for (const FileType& type : FILE_TYPES)
        m_pFileType->addItem(QString::fromLatin1(type.description));
    typeLabel->setBuddy(m_pFileType);

    m_pOk = new QPushButton(QStringLiteral("OK"), this);
    m_pOk->setDefault(true);
    m_pCancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_listChosen = new QListWidget(this);
    m_listChosen->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_btnAdd = new QPushButton(QStringLiteral("Add"), this);
    m_btnAdd->setAutoDefault(false);
    m_btnAddFolder = new QPushButton(QStringLiteral("Add &Folder"), this);
    m_btnAddFolder->setAutoDefault(false);
    m_btnDelete = new QPushButton(QStringLiteral("Delete"), this);
    m_btnDelete->setAutoDefault(false);

    place(nameLabel, 6, 6, 76, 9);
    place(m_pFileName, 6, 16, 90, 12);
    place(m_pFileList, 6, 32, 90, 68);
    place(dirsLabel, 110, 6, 92, 9);
    place(m_pDirectoryLabel, 110, 18, 92, 9);
    place(m_pDirectoryList, 110, 32, 92, 68);
    place(typeLabel, 6, 104, 90, 9);
    // The type box takes the free row beside its label's column, as wide as
    // the chosen list, so that the longest description shows whole.
    place(m_pFileType, 6, 114, 197, 12);
    place(m_pOk, 208, 6, 50, 14);
    place(m_pCancel, 208, 24, 50, 14);
    place(m_listChosen, 6, 132, 197, 43);
    place(m_btnAddFolder, 208, 110, 48, 16);
    place(m_btnAdd, 208, 132, 48, 16);
    place(m_btnDelete, 209, 156, 47, 16);
    setFixedSize(du.Rect(0, 0, 265, 183).size());

    connect(m_pOk, &QPushButton::clicked, this, &CAddFilesDialog::OnOK);
    connect(m_pCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_btnAdd, &QPushButton::clicked, this, &CAddFilesDialog::OnAdd);
    connect(m_btnAddFolder, &QPushButton::clicked, this, &CAddFilesDialog::OnAddFolder);
    connect(m_btnDelete, &QPushButton::clicked, this, &CAddFilesDialog::OnDelete);
    connect(m_pFileType, &QComboBox::currentIndexChanged, this, &CAddFilesDialog::SetFileType);
    connect(m_pDirectoryList, &QListView::activated, this, [this](const QModelIndex& index) {
        SetCurrentDirectory(m_pDirectories->filePath(m_pDirectoryRows->mapToSource(index)));
    });
    // Choosing files in the list puts their names into the name box, in
    // place of a name typed earlier.
    connect(m_pFileList->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &CAddFilesDialog::ShowSelectionInNameBox);
}

void CAddFilesDialog::SetCurrentDirectory(const QString& path)
{
    m_strDirectory = QDir::cleanPath(QDir(path).absolutePath());
    m_pFileRows->SetSourceRoot(m_pFiles->setRootPath(m_strDirectory));
    m_pFileList->clearSelection();
    // The end of a long path says more than its start.
    m_pDirectoryLabel->setText(m_pDirectoryLabel->fontMetrics().elidedText(m_strDirectory, Qt::ElideLeft,
                                                                          m_pDirectoryLabel->width()));
    m_pDirectoryLabel->setToolTip(m_strDirectory);
    m_pDirectoryRows->SetSourceRoot(m_pDirectories->setRootPath(m_strDirectory));
}

void CAddFilesDialog::SetFileType(int index)
{
    if (index < 0 || index >= static_cast<int>(std::size(FILE_TYPES)))
        return;
    if (m_pFileType->currentIndex() != index)
        m_pFileType->setCurrentIndex(index); // comes back here through the signal
    SetNameFilters(PatternsOf(QString::fromLatin1(FILE_TYPES[index].patterns)));
}

void CAddFilesDialog::SetNameFilters(const QStringList& patterns)
{
    m_pFileList->clearSelection();
    m_patterns = patterns;
    m_pFiles->setNameFilters(patterns);
}

QStringList CAddFilesDialog::ListedFiles() const
{
    QStringList names;
    for (int row = 0; row < m_pFileRows->rowCount(); ++row)
        names << m_pFiles->fileName(m_pFileRows->mapToSource(m_pFileRows->index(row, 0)));
    return names;
}

bool CAddFilesDialog::SelectFiles(const QStringList& names)
{
    bool all = true;
    const QStringList listed = ListedFiles();
    for (const QString& name : names) {
        const QModelIndex file = m_pFileRows->mapFromSource(m_pFiles->index(QDir(m_strDirectory).filePath(name)));
        if (!file.isValid() || !listed.contains(name)) {
            all = false;
            continue;
        }
        m_pFileList->selectionModel()->select(file, QItemSelectionModel::Select);
    }
    return all;
}

QStringList CAddFilesDialog::ChosenPaths() const
{
    QStringList paths;
    for (int row = 0; row < m_listChosen->count(); ++row)
        paths << m_listChosen->item(row)->text();
    return paths;
}

QStringList CAddFilesDialog::SelectedPaths() const
{
    QModelIndexList selected = m_pFileList->selectionModel()->selectedIndexes();
    std::sort(selected.begin(), selected.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    QStringList paths;
    const QDir directory(m_strDirectory);
    for (const QModelIndex& file : selected)
        paths << directory.filePath(m_pFiles->fileName(m_pFileRows->mapToSource(file)));
    return paths;
}

void CAddFilesDialog::ShowSelectionInNameBox()
{
    QStringList names;
    for (const QString& path : SelectedPaths())
        names << QFileInfo(path).fileName();
    // One name as it is; several each in quotes, since a name may hold blanks.
    if (names.size() == 1)
        m_strSelectionText = names.front();
    else if (!names.isEmpty())
        m_strSelectionText = u'"' + names.join(QStringLiteral("\" \"")) + u'"';
    else
        m_strSelectionText.clear();
    m_pFileName->setText(m_strSelectionText);
}

CAddFilesDialog::NameBox CAddFilesDialog::CheckFileNameBox()
{
    NameBox box;
    const QString text = m_pFileName->text().trimmed();
    // The names of the selection are the selection's: OK adds the selected files.
    if (text.isEmpty() || m_pFileName->text() == m_strSelectionText)
        return box;
    if (IsPattern(text)) {
        SetNameFilters(PatternsOf(text));
        m_pFileName->clear();
        box.kind = NameBox::Navigated;
        return box;
    }
    const QFileInfo named(QDir(m_strDirectory), text);
    if (named.isDir()) {
        SetCurrentDirectory(named.absoluteFilePath());
        m_pFileName->clear();
        box.kind = NameBox::Navigated;
    } else if (named.isFile()) {
        box.kind = NameBox::File;
        box.path = QDir::cleanPath(named.absoluteFilePath());
    } else {
        ShowMessage((text + QStringLiteral("\nFile not found.\nPlease verify the correct file name was given."))
                        .toStdString(),
                    "Open", MsgIcon::Exclamation);
        box.kind = NameBox::Refused;
    }
    return box;
}

void CAddFilesDialog::OnOK()
{
    const NameBox box = CheckFileNameBox();
    if (box.kind == NameBox::Navigated || box.kind == NameBox::Refused)
        return; // the open-file dialog dealt with the name box itself

    QStringList paths = SelectedPaths();
    if (box.kind == NameBox::File && !paths.contains(box.path))
        paths << box.path;
    if (paths.isEmpty()) {
        ShowMessage("Nothing to Add!", "WARNING", MsgIcon::Exclamation);
        return;
    }
    AddChosen(paths);
    if (OnFileNameOK())
        return; // Add is at work: the dialog stays open
    DoDataExchange(true);
    accept();
}

void CAddFilesDialog::OnAdd()
{
    m_bAdding = true;
    OnOK();
    m_bAdding = false;
}

void CAddFilesDialog::OnAddFolder()
{
    // The dialog's default type names three patterns; a folder is searched
    // for every C and C++ type, as vxr index searches one.
    std::vector<std::string> types;
    if (m_patterns == PatternsOf(QString::fromLatin1(FILE_TYPES[0].patterns))) {
        types = DefaultSourceTypes();
    } else {
        for (const QString& pattern : m_patterns)
            types.push_back(pattern.toStdString());
    }
    std::vector<std::string> files;
    std::string error, note;
    bool listed;
    {
        CWaitCursor wait;
        listed = ListSourceFiles(QFile::encodeName(m_strDirectory).toStdString(), types, files, &error,
                                 NameCase::Ignored, true, &note); // as the file list matches
    }
    if (!note.empty()) // Git's rules not read: what Git ignores is added too
        ShowMessage(note, "WARNING", MsgIcon::Exclamation);
    if (!listed) {
        // Nothing of a folder that could not be read whole is added.
        ShowMessage("Nothing was added: " + error, "WARNING", MsgIcon::Exclamation);
        return;
    }
    if (files.empty()) {
        ShowMessage("Nothing to Add!", "WARNING", MsgIcon::Exclamation);
        return;
    }
    QStringList paths;
    paths.reserve(static_cast<qsizetype>(files.size()));
    for (const std::string& file : files)
        paths << QFile::decodeName(QByteArray::fromStdString(file));
    AddChosen(std::move(paths));
}

void CAddFilesDialog::OnDelete()
{
    std::vector<int> rows;
    for (const QListWidgetItem* item : m_listChosen->selectedItems())
        rows.push_back(m_listChosen->row(item));
    if (rows.empty()) {
        ShowMessage("Nothing to Delete!", "WARNING", MsgIcon::Exclamation);
        return;
    }
    // From the highest position down, so the others keep their positions.
    std::sort(rows.rbegin(), rows.rend());
    for (int row : rows)
        delete m_listChosen->takeItem(row);
}

namespace {

/// The chosen list's order: without regard to case; names equal but for case
/// keep a fixed order.
bool ChosenBefore(const QString& a, const QString& b)
{
    const int order = QString::compare(a, b, Qt::CaseInsensitive);
    return order < 0 || (order == 0 && a < b);
}

} // namespace

void CAddFilesDialog::AddChosen(QStringList paths)
{
    // One merge of the sorted new paths into the sorted list: a folder may
    // bring tens of thousands.
    std::sort(paths.begin(), paths.end(), ChosenBefore);
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
    int row = 0;
    for (const QString& path : paths) {
        while (row < m_listChosen->count() && ChosenBefore(m_listChosen->item(row)->text(), path))
            ++row;
        if (row < m_listChosen->count() && m_listChosen->item(row)->text() == path)
            continue;
        m_listChosen->insertItem(row++, path);
    }
}

void CAddFilesDialog::DoDataExchange(bool saving)
{
    if (!saving)
        return;
    // The list replaces what an earlier transfer gave, so no path is
    // scanned twice; paths are kept whole, however long.
    m_chosenPaths.clear();
    for (const QString& path : ChosenPaths())
        m_chosenPaths.push_back(QFile::encodeName(path).toStdString());
}
