#pragma once

#include "core/environment/Recordset.h"

#include <QObject>
#include <QPointer>
#include <QString>

class QWidget;

namespace core::env {

// Binds a label or text box (QLabel, QLineEdit, QPlainTextEdit) to one
// column of a recordset's current row: it shows that column and follows
// every move. A change of a text box (typed or set by code) is carried into
// the row when the row is written or left. Binding a control again replaces
// its previous binding.
class FieldBinding : public QObject {
    Q_OBJECT
public:
    static FieldBinding* bind(QWidget* control, Recordset& recordset, const QString& field);
    static FieldBinding* of(QWidget* control);

    const QString& field() const { return m_field; }
    // Null once the recordset is gone.
    Recordset* recordset() const { return m_recordset; }
    bool isDirty() const { return m_dirty; }
    // Shows the column of the current row (empty without one).
    void refresh();

private:
    FieldBinding(QWidget* control, Recordset& recordset, QString field);
    QString controlText() const;
    void setControlText(const QString& text);
    void markDirty();
    void carryEdit();

    QPointer<QWidget> m_control;
    QPointer<Recordset> m_recordset;
    QString m_field;
    bool m_dirty = false;
    bool m_showing = false;
};

} // namespace core::env
