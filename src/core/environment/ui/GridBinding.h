#pragma once

#include "core/environment/RecordsetTableModel.h"

#include <QObject>
#include <QPointer>

class QAbstractItemView;

namespace core::env {

class Recordset;

// Binds a grid (or list) to a recordset: the grid lists the rows, the row
// the operator picks becomes the recordset's current row, and the grid's
// current row follows every move of the recordset. Binding a view again
// replaces its previous binding.
class GridBinding : public QObject {
    Q_OBJECT
public:
    static GridBinding* bind(QAbstractItemView* view, Recordset& recordset, QList<GridColumn> columns = {});
    // The binding of a view, or nullptr.
    static GridBinding* of(QAbstractItemView* view);

    RecordsetTableModel* model() const { return m_model; }
    Recordset* recordset() const { return m_model->recordset(); }

private:
    GridBinding(QAbstractItemView* view, Recordset& recordset, QList<GridColumn> columns);
    void pickRow(int row);
    void followRecordset();

    QPointer<QAbstractItemView> m_view;
    RecordsetTableModel* m_model;
    bool m_syncing = false;
};

} // namespace core::env
