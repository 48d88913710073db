/*
 * Wraps the caller's database so that closing and reopening are announced to listeners, and every
 * statement is refused with a fixed message while the database is closed.
 */
#include "core/environment/Connection.h"

namespace core::env {

Connection::Connection(db::Database& database, QObject* parent)
    : QObject(parent)
    , m_database(database)
{
}

QString Connection::closedObjectError()
{
    return QStringLiteral("对象关闭时，不允许操作。");
}

void Connection::close()
{
    if (!m_database.isOpen())
        return;
    // Emitted before the database closes, so listening recordsets can still write their pending
    // edits.
    emit aboutToClose();
    m_database.close();
}

bool Connection::reopen(QString* error)
{
    if (m_database.isOpen())
        return true;
    QString message;
    if (!m_database.reopen(&message)) {
        m_lastError = message;
        if (error)
            *error = message;
        return false;
    }
    m_lastError.clear();
    // Only a successful reopen is announced.
    emit reopened();
    return true;
}

bool Connection::ensureOpen()
{
    if (m_database.isOpen())
        return true;
    m_lastError = closedObjectError();
    return false;
}

bool Connection::execute(const QString& sql, const QVariantList& params)
{
    if (!ensureOpen())
        return false;
    // A successful statement leaves any earlier error text in place.
    if (!m_database.exec(sql, params)) {
        m_lastError = m_database.lastError();
        return false;
    }
    return true;
}

std::optional<db::Rows> Connection::query(const QString& sql, const QVariantList& params)
{
    if (!ensureOpen())
        return std::nullopt;
    auto rows = m_database.query(sql, params);
    // A successful query likewise leaves earlier error text in place.
    if (!rows)
        m_lastError = m_database.lastError();
    return rows;
}

} // namespace core::env
