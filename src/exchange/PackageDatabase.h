#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

namespace core::db {
class Database;
}

namespace exchange {

// Bounds of the work on a package database: rows per table, checked by the
// reader before it copies anything, and the time the reader, then each query
// of the copy, may take.
struct PackageLimits {
    // unit, class and student
    qint64 maxCandidates = 300000;
    // photo and status
    qint64 maxRows = 1000000;
    qint64 deadlineMs = 30000;
};

// The database of a package from another computer, read as hostile input.
// The package's own file is never opened here: the package reader
// (tools/package-reader, a process of its own on the system's SQLite) checks
// it and copies the rows the merge reads into a fresh file with this
// program's schema, and only that copy is opened. A crash, a hang or a
// refusal of the reader refuses the package. Every query of the copy runs
// under the deadline (a progress handler interrupts it) and hands its rows
// over one by one, so a table is never held whole; a value beyond a sane
// length fails the query that reads it.
class PackageDatabase {
public:
    ~PackageDatabase();
    PackageDatabase(const PackageDatabase&) = delete;
    PackageDatabase& operator=(const PackageDatabase&) = delete;

    // Error texts are whole messages for the operator: a refused database
    // gives "数据库格式错误！" and the reason, a failed read "数据导入错误！"
    // and the library's text.

    // Runs reader on the package database at package, within the limits'
    // deadline, and opens the copy it makes at copy. nullptr with *error.
    static std::unique_ptr<PackageDatabase> read(const QString& reader, const QString& package, const QString& copy,
                                                 const PackageLimits& limits, QString* error);

    // Opens a copy made by the reader. nullptr with *error.
    static std::unique_ptr<PackageDatabase> open(const QString& path, const PackageLimits& limits, QString* error);

    // Runs sql, handing each row to onRow until it returns false. False with
    // *error when the query fails or runs past the deadline; a row that onRow
    // refuses is no failure of the query.
    bool forEachRow(const QString& sql, const std::function<bool(const QVariantList&)>& onRow, QString* error);

private:
    PackageDatabase(std::unique_ptr<core::db::Database> database, const PackageLimits& limits);
    static int progress(void* self);

    std::unique_ptr<core::db::Database> m_database;
    PackageLimits m_limits;
    // Time spent in the library by the running query: steps done, and the
    // one under way.
    qint64 m_spentMs = 0;
    QElapsedTimer m_step;
    bool m_timedOut = false;
};

} // namespace exchange
