/*
 * Wraps one sqlite3_stmt, which the object owns and finalizes in its destructor, and converts
 * between QVariant and SQLite's storage classes in both directions. Errors are not kept here: a
 * failing bind or step writes the connection's message into the owning Database through its
 * private setters, so callers read Database::lastError(). run() performs the whole bind, step and
 * reset cycle. When bind() and step() are driven by hand, reset() must be called before a stepped
 * statement is bound again.
 */
#include "core/db/Statement.h"
#include "core/db/Database.h"

#include <QDate>
#include <QDateTime>

#include <sqlcipher/sqlite3.h>

namespace core::db {

Statement::Statement(Database& db, sqlite3_stmt* stmt)
    : m_db(db)
    , m_stmt(stmt)
{
}

Statement::~Statement()
{
    sqlite3_finalize(m_stmt);
}

QString Statement::toDatabaseText(const QDateTime& time)
{
    return time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

bool Statement::bind(int index, const QVariant& value)
{
    int rc = SQLITE_OK;
    // A null QVariant of a concrete type, such as a null QString, also binds NULL rather than an
    // empty text.
    if (!value.isValid() || value.isNull()) {
        rc = sqlite3_bind_null(m_stmt, index);
    } else {
        switch (value.typeId()) {
        case QMetaType::Bool:
            rc = sqlite3_bind_int(m_stmt, index, value.toBool() ? 1 : 0);
            break;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::UChar:
            rc = sqlite3_bind_int64(m_stmt, index, value.toLongLong());
            break;
        case QMetaType::ULong:
        case QMetaType::ULongLong:
            // Values above the qint64 range wrap, so 18446744073709551615 is stored as -1.
            rc = sqlite3_bind_int64(m_stmt, index, qint64(value.toULongLong()));
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            rc = sqlite3_bind_double(m_stmt, index, value.toDouble());
            break;
        case QMetaType::QByteArray: {
            const QByteArray bytes = value.toByteArray();
            // SQLITE_TRANSIENT makes SQLite copy the bytes, which is required because the local
            // array is destroyed at the end of the case.
            rc = sqlite3_bind_blob64(m_stmt, index, bytes.constData(), sqlite3_uint64(bytes.size()), SQLITE_TRANSIENT);
            break;
        }
        case QMetaType::QDateTime: {
            // Only whole seconds are kept and no zone is written: milliseconds are dropped, and
            // the clock reading is taken as the QDateTime holds it, without conversion.
            const QByteArray text = toDatabaseText(value.toDateTime()).toUtf8();
            rc = sqlite3_bind_text64(m_stmt, index, text.constData(), sqlite3_uint64(text.size()), SQLITE_TRANSIENT,
                                     SQLITE_UTF8);
            break;
        }
        case QMetaType::QDate: {
            const QByteArray text = value.toDate().toString(QStringLiteral("yyyy-MM-dd")).toUtf8();
            rc = sqlite3_bind_text64(m_stmt, index, text.constData(), sqlite3_uint64(text.size()), SQLITE_TRANSIENT,
                                     SQLITE_UTF8);
            break;
        }
        default: {
            const QByteArray text = value.toString().toUtf8();
            rc = sqlite3_bind_text64(m_stmt, index, text.constData(), sqlite3_uint64(text.size()), SQLITE_TRANSIENT,
                                     SQLITE_UTF8);
            break;
        }
        }
    }
    if (rc != SQLITE_OK) {
        m_db.setErrorFromHandle();
        return false;
    }
    return true;
}

bool Statement::bindAll(const QVariantList& values)
{
    // SQLite's parameter count is the largest number used by numbered ?NNN placeholders, so "?1,
    // ?1" expects exactly one value.
    if (values.size() != sqlite3_bind_parameter_count(m_stmt)) {
        m_db.setError(QStringLiteral("参数个数不符：需要 %1 个，给出 %2 个")
                          .arg(sqlite3_bind_parameter_count(m_stmt))
                          .arg(values.size()));
        return false;
    }
    for (int i = 0; i < values.size(); ++i) {
        if (!bind(i + 1, values.at(i)))
            return false;
    }
    return true;
}

Statement::Step Statement::step()
{
    switch (sqlite3_step(m_stmt)) {
    case SQLITE_ROW:
        return Step::Row;
    case SQLITE_DONE:
        return Step::Done;
    default:
        m_db.setErrorFromHandle();
        return Step::Error;
    }
}

bool Statement::run(const QVariantList& params, const std::function<void(const Statement&)>& onRow)
{
    bool ok = bindAll(params);
    if (ok) {
        Step result;
        // Rows are handed over one at a time, so onRow can read only the columns of the current
        // row from the Statement it receives.
        while ((result = step()) == Step::Row) {
            if (onRow)
                onRow(*this);
        }
        ok = result == Step::Done;
    }
    // Reset runs after a failure too, so the statement can be reused after an error;
    // clear_bindings first sets every parameter back to NULL.
    reset();
    return ok;
}

bool Statement::reset()
{
    sqlite3_clear_bindings(m_stmt);
    // sqlite3_reset reports the error of the last step, so this returns false after a failed step
    // even though the statement has been reset.
    return sqlite3_reset(m_stmt) == SQLITE_OK;
}

int Statement::columnCount() const
{
    return sqlite3_column_count(m_stmt);
}

QString Statement::columnName(int column) const
{
    return QString::fromUtf8(sqlite3_column_name(m_stmt, column));
}

QVariant Statement::value(int column) const
{
    // No value comes back as bool or as a date type: a bound bool reads back as qlonglong 1 or 0,
    // and dates read back as text.
    switch (sqlite3_column_type(m_stmt, column)) {
    case SQLITE_INTEGER:
        return QVariant(qlonglong(sqlite3_column_int64(m_stmt, column)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(m_stmt, column));
    case SQLITE_BLOB: {
        const auto* data = static_cast<const char*>(sqlite3_column_blob(m_stmt, column));
        return QVariant(QByteArray(data, sqlite3_column_bytes(m_stmt, column)));
    }
    case SQLITE_NULL:
        return {};
    default: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
        // sqlite3_column_bytes is read after sqlite3_column_text, so the byte count is that of the
        // UTF-8 form just produced.
        return QVariant(QString::fromUtf8(text, sqlite3_column_bytes(m_stmt, column)));
    }
    }
}

} // namespace core::db
