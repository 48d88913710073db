#pragma once

#include "core/db/Database.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <optional>

namespace core::env {

// The environment's connection (Conn1): the process's shared main-database
// connection, kept for the whole run. The compaction closes it and opens it
// again; while it is closed nothing runs on it and every recordset on it is
// closed.
class Connection : public QObject {
    Q_OBJECT
public:
    // The database is owned by the caller (the start-up context) and must
    // outlive this object.
    explicit Connection(db::Database& database, QObject* parent = nullptr);

    bool isOpen() const { return m_database.isOpen(); }
    // Closes every recordset on the connection first (their pending edits
    // are written while the database is still reachable).
    void close();
    // Opens the same file again with the same key; true when already open.
    bool reopen(QString* error = nullptr);

    // Runs one statement with bound parameters.
    bool execute(const QString& sql, const QVariantList& params = {});
    std::optional<db::Rows> query(const QString& sql, const QVariantList& params = {});
    int changes() const { return m_database.changes(); }

    db::Database& database() { return m_database; }
    QString lastError() const { return m_lastError; }

    static QString closedObjectError();

signals:
    void aboutToClose();
    void reopened();

private:
    bool ensureOpen();

    db::Database& m_database;
    QString m_lastError;
};

} // namespace core::env
