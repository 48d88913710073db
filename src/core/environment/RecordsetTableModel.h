#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QPointer>
#include <QString>

namespace core::env {

class Recordset;

// A grid column: the recordset field it shows and its heading. A null
// heading shows the field name; an empty one ("") shows no heading.
struct GridColumn {
    QString field;
    QString heading;

    bool operator==(const GridColumn&) const = default;
};

// The rows of a recordset as a read-only table for grids, lists and combo
// boxes. It follows the recordset: re-opening or closing it resets the
// table, an edited or written row is redrawn.
class RecordsetTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // Without columns every field of the recordset is shown, as named.
    explicit RecordsetTableModel(Recordset& recordset, QList<GridColumn> columns = {}, QObject* parent = nullptr);

    // Null once the recordset is gone.
    Recordset* recordset() const { return m_recordset; }
    const QList<GridColumn>& columns() const { return m_columns; }
    // The model column that shows a field (without regard to case), or -1.
    int columnOf(const QString& field) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QList<GridColumn> shownColumns() const;
    int fieldOf(int column) const;

    QPointer<Recordset> m_recordset;
    QList<GridColumn> m_columns;
};

} // namespace core::env
