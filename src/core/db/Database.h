#pragma once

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
class Database {
public:
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Opens an existing file; never creates one. With a key the file is
    // decrypted with it, and a first read proves the key before returning.
    static std::unique_ptr<Database> open(const QString& path, const QString& key, QString* error);
    // Creates a new file (fails when it exists). An empty key gives a plain file.
    static std::unique_ptr<Database> create(const QString& path, const QString& key, QString* error);

    const QString& path() const { return m_path; }
    bool isOpen() const { return m_handle != nullptr; }

    void close();
    bool reopen(QString* error);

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
    void setError(const QString& message) { m_lastError = message; }
    void setErrorFromHandle();

    QString m_path;
    QString m_key;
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
