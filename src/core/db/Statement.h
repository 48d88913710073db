#pragma once

#include <QString>
#include <QVariant>

struct sqlite3_stmt;

namespace core::db {

class Database;

// A prepared statement. Values bind as: null/invalid -> NULL, bool -> 1/0,
// integers -> INTEGER, floating -> REAL, QByteArray -> BLOB,
// QDateTime -> "yyyy-MM-dd HH:mm:ss", QDate -> "yyyy-MM-dd", anything else as text.
class Statement {
public:
    enum class Step { Row, Done, Error };

    Statement(Database& db, sqlite3_stmt* stmt);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool bind(int index, const QVariant& value); // 1-based
    bool bindAll(const QVariantList& values);
    Step step();
    bool reset();

    int columnCount() const;
    QString columnName(int column) const;
    QVariant value(int column) const;

    static QString toDatabaseText(const QDateTime& time);

private:
    Database& m_db;
    sqlite3_stmt* m_stmt;
};

} // namespace core::db
