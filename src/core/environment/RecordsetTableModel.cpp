/*
 * Shows a recordset's rows as a flat, read-only table of display strings. The constructor connects
 * recordset signals to model resets and row-wide dataChanged, so views follow reloads and edits
 * without being told. shownColumns works out the columns on every call: either the configured list
 * or every field of the recordset under its own name. fieldOf turns a model column into the
 * recordset field index that data reads.
 */
#include "core/environment/RecordsetTableModel.h"
#include "core/environment/Recordset.h"

namespace core::env {

RecordsetTableModel::RecordsetTableModel(Recordset& recordset, QList<GridColumn> columns, QObject* parent)
    : QAbstractTableModel(parent)
    , m_recordset(&recordset)
    , m_columns(std::move(columns))
{
    // The reload is bracketed so the view drops its indexes before the recordset changes, and
    // recounts rows and columns after it.
    connect(&recordset, &Recordset::aboutToReload, this, &RecordsetTableModel::beginResetModel);
    connect(&recordset, &Recordset::reloaded, this, &RecordsetTableModel::endResetModel);
    // The reset makes the view ask rowCount and data again, and both answer nothing once
    // m_recordset reads null.
    connect(&recordset, &QObject::destroyed, this, [this] {
        beginResetModel();
        endResetModel();
    });
    // A row outside the current count is ignored; otherwise the whole row is reported, e.g. row 3
    // of a 5-column table gives (3,0) to (3,4).
    connect(&recordset, &Recordset::rowChanged, this, [this](int row) {
        if (row >= 0 && row < rowCount() && columnCount() > 0)
            emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    });
}

QList<GridColumn> RecordsetTableModel::shownColumns() const
{
    // A configured list is used as it stands; without a recordset an empty list stays empty, so
    // there are zero columns.
    if (!m_columns.isEmpty() || !m_recordset)
        return m_columns;
    QList<GridColumn> all;
    for (const QString& field : m_recordset->fieldNames())
        all.append({field, field});
    return all;
}

int RecordsetTableModel::columnOf(const QString& field) const
{
    const QList<GridColumn> columns = shownColumns();
    for (int i = 0; i < columns.size(); ++i) {
        if (columns.at(i).field.compare(field, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

int RecordsetTableModel::fieldOf(int column) const
{
    // With no configured columns, model column i is field i, because shownColumns lists fieldNames
    // in order.
    if (m_columns.isEmpty())
        return column;
    return m_recordset->fieldIndex(m_columns.value(column).field);
}

int RecordsetTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() || !m_recordset ? 0 : m_recordset->recordCount();
}

int RecordsetTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(shownColumns().size());
}

QVariant RecordsetTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !m_recordset || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    const QVariant value = m_recordset->valueAt(index.row(), fieldOf(index.column()));
    // Both roles give a string; a null value becomes an empty string rather than an invalid
    // QVariant.
    return value.isNull() ? QVariant(QString()) : QVariant(value.toString());
}

QVariant RecordsetTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    const GridColumn column = shownColumns().value(section);
    return column.heading.isNull() ? column.field : column.heading;
}

} // namespace core::env
