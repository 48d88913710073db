#pragma once

#include "core/db/FileLock.h"
#include "core/db/Statement.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <optional>

struct sqlite3;

namespace core::db {

// The rows of one query, read completely. Columns are found without regard
// to letter case.
struct Rows {
    QStringList columns;
    QList<QVariantList> values;

    int columnIndex(const QString& name) const;
    QVariant value(int row, const QString& column) const;
    bool isEmpty() const { return values.isEmpty(); }
    qsizetype size() const { return values.size(); }
};

// One connection to an SQLCipher (or plain SQLite) database file.
//
// Errors follow SQLite's way: calls return false or nullopt and lastError()
// holds the library's text. The key never appears in an error text.
//
// An opened file is locked shared (FileLock) while the connection is open,
// so that the compaction can tell whether anyone else has it open.
class Database {
public:
    enum class Locking {
        Shared,
        // For work on a file whose lock the caller holds already.
        None,
    };

    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Opens an existing file; never creates one. With a key the file is
    // decrypted with it, and a first read proves the key before returning.
    static std::unique_ptr<Database> open(const QString& path, const QString& key, QString* error,
                                          Locking locking = Locking::Shared);
    // Creates a new file (fails when it exists). An empty key gives a plain file.
    static std::unique_ptr<Database> create(const QString& path, const QString& key, QString* error);

    const QString& path() const { return m_path; }
    bool isOpen() const { return m_handle != nullptr; }

    // Closes the connection and gives up its lock, unless the lock was made
    // exclusive: that one is kept until reopen() or releaseExclusive().
    void close();
    // Opens the file at the same path again with the same key. An exclusive
    // lock kept over close() turns shared when the path still names the
    // locked file, and is given up for a new shared one when it does not.
    bool reopen(QString* error);

    // Makes the connection's lock exclusive without waiting (taking one when
    // the connection is closed): fails when another connection, of this
    // process or another, has the file open.
    bool lockExclusive(QString* error);
    // Gives up an exclusive lock: shared again while the connection is
    // open, released while it is closed.
    void releaseExclusive();
    bool holdsExclusiveLock() const;

    // Runs one statement with bound parameters.
    bool exec(const QString& sql, const QVariantList& params = {});
    // Runs a script of statements without parameters.
    bool execScript(const QString& sql);
    std::optional<Rows> query(const QString& sql, const QVariantList& params = {});
    // The first column of the first row; an invalid QVariant when there is none
    // (check lastError() to tell a failure from no row).
    QVariant scalar(const QString& sql, const QVariantList& params = {});

    std::unique_ptr<Statement> prepare(const QString& sql);

    qint64 lastInsertRowId() const;
    int changes() const;
    QString lastError() const { return m_lastError; }

    sqlite3* handle() const { return m_handle; }

    // "?,?,?" for binding a list one placeholder per item.
    static QString placeholders(qsizetype count);

private:
    friend class Statement;
    Database(QString path, QString key);
    bool openHandle(bool create, QString* error);
    bool lockShared(QString* error);
    void setError(const QString& message) { m_lastError = message; }
    void setErrorFromHandle();

    QString m_path;
    QString m_key;
    Locking m_locking = Locking::None;
    std::unique_ptr<FileLock> m_fileLock;
    sqlite3* m_handle = nullptr;
    QString m_lastError;
};

// Begins a transaction; rolls it back on destruction unless committed.
class Transaction {
public:
    explicit Transaction(Database& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    bool active() const { return m_active; }
    bool commit();

private:
    Database& m_db;
    bool m_active = false;
};

} // namespace core::db
