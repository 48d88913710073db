/*
 * Keeps one text control in step with one field of a recordset's current row. Each binding is a
 * child object of its control and is found again by object name, so bind replaces an older binding
 * and the binding dies with the control. Moves, reloads and row changes refresh the control.
 * Typing sets m_dirty, and carryEdit writes the control's text into the row just before the
 * recordset writes that row. m_showing marks text the binding sets itself, so that text does not
 * count as an edit.
 */
#include "core/environment/ui/FieldBinding.h"
#include "core/environment/Recordset.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace core::env {

namespace {
// The object name of() looks for among the control's direct children.
const char kBindingName[] = "candicam_field_binding";

QString displayText(const QVariant& value)
{
    return value.isNull() ? QString() : value.toString();
}
} // namespace

FieldBinding* FieldBinding::of(QWidget* control)
{
    return control ? control->findChild<FieldBinding*>(QLatin1String(kBindingName), Qt::FindDirectChildrenOnly)
                   : nullptr;
}

FieldBinding* FieldBinding::bind(QWidget* control, Recordset& recordset, const QString& field)
{
    if (!control)
        return nullptr;
    // Deleting a null pointer does nothing, so a first bind just creates a binding; a replaced
    // binding's connections go with it.
    delete of(control);
    return new FieldBinding(control, recordset, field);
}

FieldBinding::FieldBinding(QWidget* control, Recordset& recordset, QString field)
    : QObject(control)
    , m_control(control)
    , m_recordset(&recordset)
    , m_field(std::move(field))
{
    setObjectName(QLatin1String(kBindingName));
    // Only the two edit types report changes; a label is shown but never marked dirty, so
    // carryEdit never writes from it.
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        connect(edit, &QLineEdit::textChanged, this, &FieldBinding::markDirty);
    else if (auto* text = qobject_cast<QPlainTextEdit*>(control))
        connect(text, &QPlainTextEdit::textChanged, this, &FieldBinding::markDirty);
    else if (auto* label = qobject_cast<QLabel*>(control))
        label->setTextFormat(Qt::PlainText); // a stored "<" is text, not markup

    connect(&recordset, &Recordset::moveComplete, this, &FieldBinding::refresh);
    connect(&recordset, &Recordset::reloaded, this, &FieldBinding::refresh);
    connect(&recordset, &Recordset::aboutToWriteRow, this, &FieldBinding::carryEdit);
    connect(&recordset, &Recordset::rowChanged, this, [this](int row) {
        // Another column's edit must not wipe what is being typed here.
        if (!m_dirty && m_recordset && row == m_recordset->currentRow())
            refresh();
    });
    // Shows the current value at once, before any move happens.
    refresh();
}

QString FieldBinding::controlText() const
{
    if (auto* edit = qobject_cast<QLineEdit*>(m_control))
        return edit->text();
    if (auto* text = qobject_cast<QPlainTextEdit*>(m_control))
        return text->toPlainText();
    if (auto* label = qobject_cast<QLabel*>(m_control))
        return label->text();
    return {};
}

void FieldBinding::setControlText(const QString& value)
{
    // textChanged fires inside setText, where markDirty sees m_showing and does not mark the
    // control dirty.
    m_showing = true;
    if (auto* edit = qobject_cast<QLineEdit*>(m_control))
        edit->setText(value);
    else if (auto* text = qobject_cast<QPlainTextEdit*>(m_control))
        text->setPlainText(value);
    else if (auto* label = qobject_cast<QLabel*>(m_control))
        label->setText(value);
    m_showing = false;
}

void FieldBinding::refresh()
{
    // Cleared even when the control or recordset is gone, so a refresh always drops a pending
    // edit.
    m_dirty = false;
    if (!m_control || !m_recordset)
        return;
    // With no current row, or a field the recordset lacks, the control shows empty text and
    // value() is not asked.
    const bool onRow = m_recordset->hasCurrentRow() && m_recordset->fieldIndex(m_field) >= 0;
    setControlText(onRow ? displayText(m_recordset->value(m_field)) : QString());
}

void FieldBinding::markDirty()
{
    if (!m_showing)
        m_dirty = true;
}

void FieldBinding::carryEdit()
{
    // Runs on aboutToWriteRow, before the row is stored.
    if (!m_dirty || !m_control || !m_recordset || !m_recordset->hasCurrentRow())
        return;
    // Cleared before setValue, so a rowChanged for this row raised by the write can refresh this
    // control.
    m_dirty = false;
    const QString text = controlText();
    // Text equal to the shown value writes nothing; a null field shows as "", so leaving such a
    // field empty writes nothing.
    if (text == displayText(m_recordset->value(m_field)))
        return;
    m_recordset->setValue(m_field, text);
}

} // namespace core::env
