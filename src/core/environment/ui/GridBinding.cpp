/*
 * Keeps an item view's current row and a recordset's current row in step, both ways. The binding
 * creates a RecordsetTableModel parented to the view, sets it on the view, and lives as a named
 * child of the view so of() can find it. A row picked in the view goes to pickRow, which moves the
 * recordset. Recordset moves and model resets go to followRecordset, which moves the view.
 * m_syncing stops each direction from echoing back into the other.
 */
#include "core/environment/ui/GridBinding.h"
#include "core/environment/Recordset.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>

namespace core::env {

namespace {
const char kBindingName[] = "candicam_grid_binding";
}

GridBinding* GridBinding::of(QAbstractItemView* view)
{
    return view ? view->findChild<GridBinding*>(QLatin1String(kBindingName), Qt::FindDirectChildrenOnly) : nullptr;
}

GridBinding* GridBinding::bind(QAbstractItemView* view, Recordset& recordset, QList<GridColumn> columns)
{
    if (!view)
        return nullptr;
    // The old model and selection model are deleted only after the new binding has set its model,
    // so the view never points at a deleted one.
    QAbstractItemModel* oldModel = nullptr;
    QItemSelectionModel* oldSelection = nullptr;
    if (GridBinding* previous = of(view)) {
        // The model follows its recordset, so binding the same again (as the
        // row-move reactions do on every move) changes nothing.
        if (previous->recordset() == &recordset && previous->m_model->columns() == columns)
            return previous;
        oldModel = previous->m_model;
        oldSelection = view->selectionModel();
        // Deleting the old binding first disconnects its slots, so it reacts to nothing during the
        // swap.
        delete previous;
    }
    auto* binding = new GridBinding(view, recordset, std::move(columns));
    // setModel gave the view a new selection model and does not delete the old one.
    delete oldSelection;
    delete oldModel;
    return binding;
}

GridBinding::GridBinding(QAbstractItemView* view, Recordset& recordset, QList<GridColumn> columns)
    : QObject(view)
    , m_view(view)
    , m_model(new RecordsetTableModel(recordset, std::move(columns), view))
{
    setObjectName(QLatin1String(kBindingName));
    view->setModel(m_model);
    // Made after setModel, so this is the new model's selection model.
    connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& current) {
        if (current.isValid())
            pickRow(current.row());
    });
    connect(&recordset, &Recordset::moveComplete, this, &GridBinding::followRecordset);
    // A reset (re-open) drops the view's current index; put it back.
    connect(m_model, &QAbstractItemModel::modelReset, this, &GridBinding::followRecordset);
    followRecordset();
}

void GridBinding::pickRow(int row)
{
    // A view change made by followRecordset arrives here with m_syncing set and is dropped.
    if (m_syncing)
        return;
    Recordset* rs = recordset();
    if (!rs || rs->currentRow() == row)
        return;
    m_syncing = true;
    // Positions count from 1: view row 0 is position 1.
    rs->setAbsolutePosition(row + 1);
    m_syncing = false;
    // A move refused (a pending edit that cannot be written) keeps the
    // recordset where it was; show that.
    followRecordset();
}

void GridBinding::followRecordset()
{
    if (!m_view || m_syncing)
        return;
    // Without a recordset the row is -1, the target is invalid and the current index is cleared.
    const int row = recordset() ? recordset()->currentRow() : -1;
    QItemSelectionModel* selection = m_view->selectionModel();
    // Keeps the view's current column, so a row move does not jump to column 0; with no current
    // column (-1) it uses 0.
    const QModelIndex target = row >= 0 ? m_model->index(row, qMax(0, m_view->currentIndex().column())) : QModelIndex();
    // Only the row is compared, so an index already on the target row is left as it is.
    if (selection->currentIndex().row() == target.row() && target.isValid() == selection->currentIndex().isValid())
        return;
    m_syncing = true;
    if (target.isValid())
        selection->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    else
        selection->clearCurrentIndex();
    m_syncing = false;
}

} // namespace core::env
