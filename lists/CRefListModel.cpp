#include "lists/CRefListModel.h"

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
    m_nFunctionColumn = 0;
    if (withFunction)
        for (int j = 0; j < m_nRows; ++j)
            m_nFunctionColumn = std::max(m_nFunctionColumn, static_cast<int>(PlaceText(j).size()));
    endResetModel();
}

void CRefListModel::SetRowKinds(std::vector<RowKind> kinds)
{
    m_kinds = std::move(kinds);
    if (m_nRows > 0)
        emit dataChanged(index(0), index(m_nRows - 1), {KIND_ROLE, CListLineDelegate::MARK_ROLE, CListLineDelegate::MARK_STRONG_ROLE});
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
    if (static_cast<std::size_t>(j) < m_kinds.size())
        return m_kinds[static_cast<std::size_t>(j)];
    if (const QueryPlace* place = PlaceAt(j))
        return {place->kind, place->defKind};
    if (m_pDatabase && !m_bPlaces) {
        const CRefEntry ref = m_pDatabase->GetRef(m_nName, static_cast<std::uint32_t>(j));
        // On a use the kind byte marks a call, not what is defined.
        return {ref.kind, ref.kind == REF_USE ? std::uint8_t(DK_NONE) : ref.defKind};
    }
    return {};
}

QString CRefListModel::PlaceText(int j) const
{
    const QueryPlace& place = m_places[static_cast<std::size_t>(j)];
    CRefEntry ref;
    ref.file = place.file;
    ref.line = static_cast<std::uint32_t>(std::min<std::uint64_t>(place.line, UINT32_MAX));
    char line[MAX_NAME + 14]; // the formatter's stated need
    m_pDatabase->FormatRefLine(ref, line, MAX_NAME);
    return QString::fromLocal8Bit(line).trimmed();
}

QString CRefListModel::RowText(int j) const
{
    if (const QueryPlace* place = PlaceAt(j)) {
        QString text = PlaceText(j);
        if (m_bWithFunction && !place->function.empty())
            text = text.leftJustified(m_nFunctionColumn + 1) + QString::fromStdString(place->function);
        return text;
    }
    char line[MAX_NAME + 14]; // the formatter's stated need
    m_pDatabase->FormatRefLine(m_pDatabase->GetRef(m_nName, static_cast<std::uint32_t>(j)), line, MAX_NAME);
    return QString::fromLocal8Bit(line);
}

QVariant CRefListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_nRows)
        return {};
    switch (role) {
    case Qt::DisplayRole: return RowText(index.row());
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
