#include "lists/CRefListModel.h"

#include "platform/qt/SourceString.h"
#include "query/PathSuffixes.h"

#include "store/CBrowsableDatabase.h"

#include <algorithm>
#include <climits>

CRefListModel::CRefListModel(QObject* parent) : QAbstractListModel(parent) {}

void CRefListModel::SetName(const CBrowsableDatabase* database, std::uint32_t name)
{
    beginResetModel();
    m_pDatabase = database;
    m_nName = name;
    m_bPlaces = false;
    m_places.clear();
    m_kinds.clear();
    // A view counts its rows in an int; references past that are not shown.
    m_nRows = database && name < database->GetNameCount()
                  ? static_cast<int>(std::min<std::uint32_t>(database->GetNameRefCount(name), INT_MAX))
                  : 0;
    TellFilesApart();
    endResetModel();
}

void CRefListModel::SetPlaces(const CBrowsableDatabase* database, std::vector<QueryPlace> places, bool withFunction)
{
    beginResetModel();
    m_pDatabase = database;
    m_bPlaces = true;
    m_bWithFunction = withFunction;
    m_places = std::move(places);
    m_kinds.clear();
    m_nRows = database ? static_cast<int>(std::min<std::size_t>(m_places.size(), INT_MAX)) : 0;
    // The functions line up in one column, after the longest place.
    m_nFunctionColumn = withFunction ? WidestPlaceText() : 0;
    TellFilesApart();
    endResetModel();
}

void CRefListModel::SetRowKinds(std::vector<RowKind> kinds)
{
    m_kinds = std::move(kinds);
    // The row count stays the same, so a change notice is enough and the selection survives. With
    // no rows there is no valid first or last index to report.
    if (m_nRows > 0)
        emit dataChanged(index(0), index(m_nRows - 1), {KIND_ROLE, CListLineDelegate::MARK_ROLE, CListLineDelegate::MARK_STRONG_ROLE});
}

void CRefListModel::TellFilesApart()
{
    if (!m_pDatabase)
        return;
    const std::uint32_t files = m_pDatabase->GetSourceFileCount();
    if (m_pDatabase == m_pFoldersOf && m_pDatabase->GetContentStamp() == m_nFoldersStamp && m_nFoldersStamp != 0
        && m_folders.size() == files)
        return;
    std::vector<std::string_view> paths;
    paths.reserve(files);
    for (std::uint32_t f = 0; f < files; ++f)
        paths.push_back(m_pDatabase->GetFilePath(f));
    m_folders = DistinguishingFolders(paths);
    m_pFoldersOf = m_pDatabase;
    m_nFoldersStamp = m_pDatabase->GetContentStamp();
}

bool CRefListModel::RowPlace(int j, std::uint32_t& file, std::uint64_t& line) const
{
    if (!m_pDatabase || j < 0 || j >= m_nRows)
        return false;
    if (const QueryPlace* place = PlaceAt(j)) {
        file = place->file;
        line = place->line;
        return true;
    }
    if (m_bPlaces)
        return false;
    const CRefEntry ref = m_pDatabase->GetRef(m_nName, static_cast<std::uint32_t>(j));
    file = ref.file;
    line = ref.line;
    return true;
}

QString CRefListModel::WhereText(int j) const
{
    std::uint32_t file = 0;
    std::uint64_t line = 0;
    if (m_pDatabase != m_pFoldersOf || !RowPlace(j, file, line))
        return {};
    return file < m_folders.size() ? SourceString(m_folders[file]) : QString();
}

QString CRefListModel::OccurrenceText(int j) const
{
    // Rows are in file-then-line order: the rows of one line stand together.
    // Only this row's neighbours are read, so a name with millions of rows
    // costs no more; a run longer than the limit is not counted.
    constexpr int LIMIT = 100;
    std::uint32_t file = 0, f = 0;
    std::uint64_t line = 0, l = 0;
    if (!RowPlace(j, file, line))
        return {};
    auto same = [&](int k) { return RowPlace(k, f, l) && f == file && l == line; };
    int first = j, last = j;
    while (j - first < LIMIT && same(first - 1))
        --first;
    while (last - j < LIMIT && same(last + 1))
        ++last;
    if (first == last || j - first >= LIMIT || last - j >= LIMIT)
        return {};
    return QStringLiteral("%1 of %2").arg(j - first + 1).arg(last - first + 1);
}

const QueryPlace* CRefListModel::PlaceAt(int j) const
{
    return m_bPlaces && j >= 0 && j < m_nRows ? &m_places[static_cast<std::size_t>(j)] : nullptr;
}

int CRefListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_nRows;
}

CRefListModel::RowKind CRefListModel::KindAt(int j) const
{
    // A negative j becomes a huge unsigned value and fails this test. Given kinds win over stored
    // ones; a row past their end falls through to its source.
    if (static_cast<std::size_t>(j) < m_kinds.size())
        return m_kinds[static_cast<std::size_t>(j)];
    if (const QueryPlace* place = PlaceAt(j))
        return {place->kind, place->defKind};
    // The places test keeps a row outside the places from being looked up as a reference of
    // m_nName, which may remain from an earlier SetName.
    if (m_pDatabase && !m_bPlaces) {
        const CRefEntry ref = m_pDatabase->GetRef(m_nName, static_cast<std::uint32_t>(j));
        // On a use the kind byte marks a call, not what is defined.
        return {ref.kind, ref.kind == REF_USE ? std::uint8_t(DK_NONE) : ref.defKind};
    }
    return {};
}

int CRefListModel::WidestPlaceText() const
{
    // A place's text is its file's path and its line number: within a file
    // the row of the largest line is the widest, so one text is formatted per
    // file, not per row (a name with 170,000 uses has about 15,000 files), and
    // the rows' own texts are made only when they are shown.
    constexpr int NONE = -1;
    std::vector<int> widestRowOfFile(m_pDatabase->GetSourceFileCount(), NONE);
    int widest = 0;
    for (int j = 0; j < m_nRows; ++j) {
        const QueryPlace& place = m_places[static_cast<std::size_t>(j)];
        if (place.file >= widestRowOfFile.size()) {
            widest = std::max(widest, static_cast<int>(PlaceText(j).size())); // not a file of the list: its own text
            continue;
        }
        int& row = widestRowOfFile[place.file];
        if (row == NONE || m_places[static_cast<std::size_t>(row)].line < place.line)
            row = j;
    }
    for (const int j : widestRowOfFile)
        if (j != NONE)
            widest = std::max(widest, static_cast<int>(PlaceText(j).size()));
    return widest;
}

QString CRefListModel::PlaceText(int j) const
{
    const QueryPlace& place = m_places[static_cast<std::size_t>(j)];
    CRefEntry ref;
    ref.file = place.file;
    ref.line = static_cast<std::uint32_t>(std::min<std::uint64_t>(place.line, UINT32_MAX));
    char line[MAX_NAME + 14]; // the formatter's stated need
    m_pDatabase->FormatRefLine(ref, line, MAX_NAME);
    return SourceString(line).trimmed();
}

QString CRefListModel::RowText(int j) const
{
    if (const QueryPlace* place = PlaceAt(j)) {
        QString text = PlaceText(j);
        if (m_bWithFunction && !place->function.empty())
            text = text.leftJustified(m_nFunctionColumn + 1) + SourceString(place->function);
        return text;
    }
    char line[MAX_NAME + 14]; // the formatter's stated need
    m_pDatabase->FormatRefLine(m_pDatabase->GetRef(m_nName, static_cast<std::uint32_t>(j)), line, MAX_NAME);
    return SourceString(line);
}

QVariant CRefListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_nRows)
        return {};
    switch (role) {
    case Qt::DisplayRole: return RowText(index.row());
    case Qt::AccessibleTextRole: {
        // What the row shows, the mark drawn after it included, without the
        // blanks that line up its columns.
        const RowKind k = KindAt(index.row());
        const QString mark = RefKindMark(k.kind, k.defKind);
        QString text = RowText(index.row()).simplified();
        for (const QString& more : {mark, OccurrenceText(index.row()), WhereText(index.row())})
            if (!more.isEmpty())
                text += QStringLiteral(", ") + more;
        return text;
    }
    case CListLineDelegate::WHERE_ROLE: return WhereText(index.row());
    case CListLineDelegate::OCCURRENCE_ROLE: return OccurrenceText(index.row());
    case KIND_ROLE: return KindAt(index.row()).kind;
    case CListLineDelegate::MARK_ROLE: {
        const RowKind k = KindAt(index.row());
        return RefKindMark(k.kind, k.defKind);
    }
    case CListLineDelegate::MARK_STRONG_ROLE: return KindAt(index.row()).kind == REF_DEFINITION;
    default: return {};
    }
}

QString RefKindMark(std::uint8_t kind, std::uint8_t defKind)
{
    if (kind != REF_DEFINITION && kind != REF_DECLARATION)
        return {};
    QString mark = QString::fromLatin1(RefKindName(static_cast<RefKind>(kind)).data());
    const std::string_view what = DefKindName(static_cast<DefKind>(defKind));
    if (!what.empty())
        mark += QStringLiteral(" (%1)").arg(QString::fromLatin1(what.data(), static_cast<qsizetype>(what.size())));
    return mark;
}
