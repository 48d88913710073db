/*
 * Holds the full result of one query in memory with a current-row index. Edits of that row go back
 * with one UPDATE guarded by the values that were read. Every move first writes the pending edits
 * of the row being left, so a failed write keeps the recordset on that row. Edits wait in a map
 * from column index to value; value() and valueAt() lay them over the snapshot until update()
 * stores them. The connection's aboutToClose closes the recordset.
 */
#include "core/environment/Recordset.h"
#include "core/environment/Connection.h"

namespace core::env {

namespace {

const QString kOpenObjectError = QStringLiteral("对象打开时，不允许操作。");
const QString kNoCurrentRowError =
    QStringLiteral("BOF 或 EOF 中有一个为真，或者当前记录已被删除，所需的操作要求一个当前的记录。");
const QString kReadOnlyError =
    QStringLiteral("当前记录集不支持更新。这可能是提供程序的限制，也可能是选定锁定类型的限制。");
const QString kNoSuchFieldError = QStringLiteral("在对应所需名称或序数的集合中，未找到项目。");
const QString kRowChangedError = QStringLiteral("无法为更新定位行。一些值可能已在最后一次读取后已更改。");

bool isNullValue(const QVariant& value)
{
    return !value.isValid() || value.isNull();
}

// Text compares without regard to letter case, as the main database's
// compared columns do; other values compare by value. Null matches nothing.
bool sameValue(const QVariant& a, const QVariant& b)
{
    // Null on either side never matches, so find() cannot locate a null. When either side is text,
    // both are compared as text, so 5 and "5", or "a01" and "A01", are equal.
    if (isNullValue(a) || isNullValue(b))
        return false;
    if (a.typeId() == QMetaType::QString || b.typeId() == QMetaType::QString)
        return a.toString().compare(b.toString(), Qt::CaseInsensitive) == 0;
    return QVariant::compare(a, b) == QPartialOrdering::Equivalent;
}

// Names come from the statement's own result columns; "[...]" cannot quote
// a name holding "]".
bool quotable(const QString& name)
{
    // update() refuses a column whose name is empty or holds "]", since the bracketed name would
    // be malformed.
    return !name.isEmpty() && !name.contains(QLatin1Char(']'));
}

QString quoted(const QString& name)
{
    return QLatin1Char('[') + name + QLatin1Char(']');
}

} // namespace

Recordset::Recordset(QString name, Connection& connection, CursorSettings cursor, QObject* parent)
    : QObject(parent)
    , m_name(std::move(name))
    , m_connection(connection)
    , m_cursor(std::move(cursor))
{
    // Closing the connection thereby closes this recordset while the database is still open.
    connect(&m_connection, &Connection::aboutToClose, this, &Recordset::close);
}

Recordset::~Recordset() = default;

bool Recordset::fail(const QString& message) const
{
    m_lastError = message;
    return false;
}

bool Recordset::requireOpen() const
{
    return m_open || fail(Connection::closedObjectError());
}

bool Recordset::open(const QString& sql, const QVariantList& params)
{
    if (m_open)
        return fail(kOpenObjectError);
    // Querying before anything is reset means a failed open leaves the recordset closed and
    // unchanged.
    auto rows = m_connection.query(sql, params);
    if (!rows)
        return fail(m_connection.lastError());

    emit aboutToReload();
    m_rows = std::move(*rows);
    m_source = sql;
    // Index 0 makes the first row current; with no rows, bof() and eof() are both true.
    m_current = 0;
    m_pending.clear();
    m_open = true;
    m_lastError.clear();
    emit reloaded();
    emit moveComplete();
    return true;
}

void Recordset::close()
{
    if (!m_open)
        return;
    // Leaving the row writes what was edited in it; a write that fails
    // (the row changed meanwhile) is dropped, as closing cannot fail.
    update();
    discard();
}

void Recordset::discard()
{
    emit aboutToReload();
    m_open = false;
    m_rows = {};
    m_current = 0;
    m_pending.clear();
    emit reloaded();
}

int Recordset::absolutePosition() const
{
    // With three rows, m_current 0 gives 1, -1 gives PositionBOF and 3 gives PositionEOF.
    if (!m_open || m_rows.isEmpty())
        return PositionUnknown;
    if (m_current < 0)
        return PositionBOF;
    if (m_current >= m_rows.size())
        return PositionEOF;
    return m_current + 1;
}

bool Recordset::moveTo(int index)
{
    // The row being left is written first; when that fails, the position and its edits stay as
    // they were.
    if (!update())
        return false;
    m_current = index;
    emit moveComplete();
    return true;
}

bool Recordset::setAbsolutePosition(int position)
{
    if (!requireOpen())
        return false;
    // Positions are 1-based, so 1 reaches index 0 and the row count reaches the last row; any
    // other value fails without moving.
    if (position < 1 || position > m_rows.size())
        return fail(kNoCurrentRowError);
    return moveTo(position - 1);
}

bool Recordset::moveFirst()
{
    if (!requireOpen())
        return false;
    if (m_rows.isEmpty())
        return fail(kNoCurrentRowError);
    return moveTo(0);
}

bool Recordset::moveLast()
{
    if (!requireOpen())
        return false;
    if (m_rows.isEmpty())
        return fail(kNoCurrentRowError);
    return moveTo(int(m_rows.size()) - 1);
}

bool Recordset::moveNext()
{
    if (!requireOpen())
        return false;
    // From the last row the move lands on EOF, one past the end; only a further move from there
    // fails.
    if (eof())
        return fail(kNoCurrentRowError);
    return moveTo(m_current + 1);
}

bool Recordset::movePrevious()
{
    if (!requireOpen())
        return false;
    // From the first row the move lands on BOF at -1; only a further move from there fails.
    if (bof())
        return fail(kNoCurrentRowError);
    return moveTo(m_current - 1);
}

bool Recordset::find(const QString& column, const QVariant& value)
{
    if (!requireOpen())
        return false;
    const int index = fieldIndex(column);
    if (index < 0)
        return fail(kNoSuchFieldError);
    if (!update())
        return false;
    // Starting at the row count means a failed search leaves the recordset at EOF, and
    // moveComplete is still emitted.
    int found = int(m_rows.size());
    for (int row = 0; row < m_rows.size(); ++row) {
        if (sameValue(m_rows.values.at(row).value(index), value)) {
            found = row;
            break;
        }
    }
    m_current = found;
    emit moveComplete();
    return found < m_rows.size();
}

QVariant Recordset::value(const QString& column) const
{
    if (!requireOpen())
        return {};
    const int index = fieldIndex(column);
    if (index < 0) {
        fail(kNoSuchFieldError);
        return {};
    }
    if (!hasCurrentRow()) {
        fail(kNoCurrentRowError);
        return {};
    }
    return valueAt(m_current, index);
}

QVariant Recordset::valueAt(int row, int column) const
{
    if (!m_open || row < 0 || row >= m_rows.size() || column < 0 || column >= m_rows.columns.size())
        return {};
    // Pending edits belong only to the current row, so other rows show what was read.
    if (row == m_current) {
        const auto edit = m_pending.constFind(column);
        if (edit != m_pending.constEnd())
            return *edit;
    }
    return m_rows.values.at(row).value(column);
}

bool Recordset::setValue(const QString& column, const QVariant& value)
{
    if (!requireOpen())
        return false;
    if (!isUpdatable())
        return fail(kReadOnlyError);
    const int index = fieldIndex(column);
    if (index < 0)
        return fail(kNoSuchFieldError);
    if (!hasCurrentRow())
        return fail(kNoCurrentRowError);
    // A second edit of the same column replaces the first; nothing reaches the database until
    // update().
    m_pending.insert(index, value);
    emit rowChanged(m_current);
    return true;
}

void Recordset::cancelUpdate()
{
    if (m_pending.isEmpty())
        return;
    m_pending.clear();
    emit rowChanged(m_current);
}

bool Recordset::update()
{
    if (!requireOpen())
        return false;
    // Emitted before the empty check, so bound controls can still add their edits with setValue()
    // and have this call write them.
    if (hasCurrentRow())
        emit aboutToWriteRow();
    if (m_pending.isEmpty())
        return true;
    if (!isUpdatable())
        return fail(kReadOnlyError);

    const int key = fieldIndex(m_cursor.keyColumn);
    // The key column must be among the result columns and the table name quotable, or the row
    // cannot be addressed.
    if (key < 0 || !quotable(m_cursor.updateTable))
        return fail(kReadOnlyError);

    // Optimistic check: the key and every edited column must still hold
    // what was read, so a row changed by someone else is not overwritten.
    const QVariantList& original = m_rows.values.at(m_current);
    QStringList assignments;
    // IS is used rather than =, so a column that was read as null can still match.
    QStringList conditions{quoted(m_rows.columns.at(key)) + QStringLiteral(" IS ?")};
    QVariantList newValues;
    QVariantList conditionValues{original.value(key)};
    for (auto edit = m_pending.constBegin(); edit != m_pending.constEnd(); ++edit) {
        const QString& column = m_rows.columns.at(edit.key());
        if (!quotable(column))
            return fail(kNoSuchFieldError);
        assignments.append(quoted(column) + QStringLiteral("=?"));
        newValues.append(edit.value());
        // An edited key column is assigned but compared only once, through the key condition with
        // its original value.
        if (edit.key() != key) {
            conditions.append(quoted(column) + QStringLiteral(" IS ?"));
            conditionValues.append(original.value(edit.key()));
        }
    }
    // Editing Explain on student keyed by stu_no gives UPDATE [student] SET [Explain]=? WHERE
    // [stu_no] IS ? AND [Explain] IS ?.
    const QString sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                            .arg(quoted(m_cursor.updateTable), assignments.join(QLatin1Char(',')),
                                 conditions.join(QStringLiteral(" AND ")));
    // New values come first because the SET placeholders precede the WHERE placeholders.
    if (!m_connection.execute(sql, newValues + conditionValues))
        return fail(m_connection.lastError());
    // No changed row means the key or an edited column no longer holds what was read; the edits
    // are kept so the caller can retry or cancel them.
    if (m_connection.changes() != 1)
        return fail(kRowChangedError);

    // The snapshot takes the written values, so later reads and checks match the table.
    QVariantList& row = m_rows.values[m_current];
    for (auto edit = m_pending.constBegin(); edit != m_pending.constEnd(); ++edit)
        row[edit.key()] = edit.value();
    m_pending.clear();
    m_lastError.clear();
    emit rowChanged(m_current);
    return true;
}

} // namespace core::env
