#pragma once

#include <QString>
#include <QVariant>

#include <functional>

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

    // Binds params, steps to the end handing each row to onRow (when given),
    // and resets the statement so that it can run again. False, with the
    // database's error in lastError(), when a bind or a step failed.
    bool run(const QVariantList& params = {}, const std::function<void(const Statement&)>& onRow = {});

    int columnCount() const;
    QString columnName(int column) const;
    QVariant value(int column) const;

    static QString toDatabaseText(const QDateTime& time);

private:
    Database& m_db;
    sqlite3_stmt* m_stmt;
};

} // namespace core::db
