/*
 * Checks a package database and copies the rows the merge reads into a new SQLite file.
 * copyPackageDatabase runs the steps in order. openPackage opens the package read-only and
 * immutable, with code-running features off. checkIntegrity, checkSchema and checkRowCounts may
 * each refuse it. createCopy then makes a size-bounded new file, and copyRows gives it this
 * program's schema and fills each merged table inside one transaction. Every step reports a
 * refusal through the shared *reason, which copyPackageDatabase clears first, and returns false;
 * checkSchema relies on that empty start.
 */
#include "PackageCopy.h"

#include "core/schema/Schema.h"
#include "exchange/PackageColumns.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <sqlite3.h>

#include <memory>

namespace packagereader {

namespace {

// The copy holds fewer columns than the package and the same rows, with the
// indexes of the schema: it never needs more than this many times the
// package's size, and a little room for the empty schema.
constexpr qint64 kCopyGrowth = 2;
// The slack covers the empty schema. Worked: a 10 MiB package (10485760 bytes) allows (2 *
// 10485760 + 1048576) / 4096 = 5376 pages of the copy.
constexpr qint64 kCopySlackBytes = 1024 * 1024;
// The page size the copy is created with; createCopy divides the byte bound by it to get
// max_page_count, so the two must agree.
constexpr int kPageSize = 4096;

// Closes a connection when its owner goes, including a handle left by a failed open, which
// openPackage and createCopy hand it.
struct ConnectionCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Connection = std::unique_ptr<sqlite3, ConnectionCloser>;

// Finalizes a prepared statement when its owner goes, so the early returns in the checks and the
// copy leave no statement open.
struct StatementFinalizer {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

QString libraryText(sqlite3* db)
{
    return QString::fromUtf8(sqlite3_errmsg(db));
}

// The operator's reason for a failure of the library on the package.
QString readFailure(sqlite3* db, const QString& table = {})
{
    // Maps the connection's last error code to a sentence, with the library's own message always
    // appended in full-width brackets. SQLITE_ERROR names the table's structure only when a table
    // was given; otherwise it falls through to the generic sentence, as do codes not listed.
    const QString detail = QStringLiteral("（%1）").arg(libraryText(db));
    switch (sqlite3_errcode(db)) {
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return QStringLiteral("数据包的数据库已损坏") + detail;
    case SQLITE_TOOBIG:
        return QStringLiteral("数据包中%1表的数据过长").arg(table) + detail;
    case SQLITE_NOMEM:
        return QStringLiteral("数据包的数据库过大") + detail;
    case SQLITE_ERROR:
        if (!table.isEmpty())
            return QStringLiteral("数据包中%1表的结构不对").arg(table) + detail;
        break;
    default:
        break;
    }
    return QStringLiteral("无法读取数据包的数据库") + detail;
}

// The statement is null when preparation fails, so finalizing it does nothing and the connection's
// error stays for the caller's readFailure.
Statement prepare(sqlite3* db, const QString& sql)
{
    sqlite3_stmt* statement = nullptr;
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        return nullptr;
    }
    return Statement(statement);
}

QString columnText(sqlite3_stmt* statement, int column)
{
    // A NULL column gives a null QString; otherwise the byte count is used, so the text is not cut
    // at an embedded zero byte.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    return text ? QString::fromUtf8(text, sqlite3_column_bytes(statement, column)) : QString();
}

QString quotedColumns(const QStringList& columns)
{
    // Bracket-quotes each name, e.g. {name, sex} becomes "[name],[sex]", so names that are SQL
    // keywords still parse.
    QStringList quoted;
    for (const QString& column : columns)
        quoted.append(QStringLiteral("[%1]").arg(column));
    return quoted.join(u',');
}

bool isMergedTable(const QString& name)
{
    // Compared case-insensitively because SQLite table names are, so a name differing only in case
    // still counts as a merged table.
    for (const exchange::MergedTable& table : exchange::kMergedTables) {
        if (table.name.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// The package as it is: read-only, without looking for a journal or a
// write-ahead log beside it, and with nothing in it allowed to run code.
Connection openPackage(const QString& source, QString* reason)
{
    // The absolute path is percent-encoded with '/' kept, so a space or '?' in it cannot end the
    // path or start URI parameters; immutable=1 makes SQLite skip locking and any journal or WAL
    // beside the package.
    const QByteArray uri =
        "file:" + QUrl::toPercentEncoding(QFileInfo(source).absoluteFilePath(), "/") + "?immutable=1";
    sqlite3* handle = nullptr;
    const int opened = sqlite3_open_v2(uri.constData(), &handle, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    Connection db(handle);
    // A failed open can still leave a handle carrying the error text; a null handle gets only the
    // generic sentence.
    if (opened != SQLITE_OK) {
        *reason = db ? readFailure(db.get()) : QStringLiteral("无法读取数据包的数据库");
        return nullptr;
    }
    // Any string or blob longer than kMaxPackageValueBytes makes a read fail with SQLITE_TOOBIG,
    // which readFailure reports against the table.
    sqlite3_limit(db.get(), SQLITE_LIMIT_LENGTH, exchange::kMaxPackageValueBytes);
    // Defensive mode, TRUSTED_SCHEMA off, and triggers, views and extension loading disabled keep
    // anything stored in the package from running while it is read.
    sqlite3_db_config(db.get(), SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db.get(), SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(db.get(), SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    sqlite3_db_config(db.get(), SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
    sqlite3_db_config(db.get(), SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    // Every page read is checked against the cells it claims to hold.
    sqlite3_exec(db.get(), "PRAGMA cell_size_check=ON", nullptr, nullptr, nullptr);
    return db;
}

// The structure of every page and every table: the first finding refuses
// the package.
bool checkIntegrity(sqlite3* db, QString* reason)
{
    // quick_check(1) stops at its first finding, so there is a single row: "ok", or the first
    // problem's text.
    const Statement check = prepare(db, QStringLiteral("PRAGMA quick_check(1)"));
    if (!check) {
        *reason = readFailure(db);
        return false;
    }
    const int step = sqlite3_step(check.get());
    if (step != SQLITE_ROW) {
        *reason = readFailure(db);
        return false;
    }
    const QString finding = columnText(check.get(), 0);
    if (finding != QStringLiteral("ok")) {
        *reason = QStringLiteral("数据包的数据库已损坏（%1）").arg(finding.simplified().left(200));
        return false;
    }
    return true;
}

// The tables read must be plain tables, and nothing may run while they are
// read: a view, a virtual table or a trigger refuses the package.
bool checkSchema(sqlite3* db, QString* reason)
{
    // Reads every schema entry, not only those of merged tables, because a trigger anywhere
    // refuses the package.
    const Statement schema = prepare(db, QStringLiteral("SELECT type, name, sql FROM sqlite_master"));
    if (!schema) {
        *reason = readFailure(db);
        return false;
    }
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(schema.get())) == SQLITE_ROW) {
        const QString type = columnText(schema.get(), 0);
        const QString name = columnText(schema.get(), 1);
        // A trigger anywhere refuses; a view or virtual table only under a merged table's name, as
        // other tables are never read. A virtual table is listed with type table, so its CREATE
        // text is inspected.
        if (type == QStringLiteral("trigger"))
            *reason = QStringLiteral("数据包的数据库含有触发器%1").arg(name);
        else if (isMergedTable(name) && type == QStringLiteral("view"))
            *reason = QStringLiteral("数据包中的%1是视图，不是数据表").arg(name);
        else if (isMergedTable(name) && type == QStringLiteral("table")
                 && columnText(schema.get(), 2)
                        .simplified()
                        .startsWith(QStringLiteral("CREATE VIRTUAL"), Qt::CaseInsensitive))
            *reason = QStringLiteral("数据包中的%1是虚拟表，不是数据表").arg(name);
        // Relies on *reason being empty on entry: copyPackageDatabase clears it, and the earlier
        // steps leave it untouched when they pass.
        if (!reason->isEmpty())
            return false;
    }
    // Ending on anything but DONE is a read error such as corruption or SQLITE_NOMEM, not the end
    // of the list.
    if (step != SQLITE_DONE) {
        *reason = readFailure(db);
        return false;
    }
    return true;
}

bool checkRowCounts(sqlite3* db, const CopyLimits& limits, QString* reason)
{
    for (const exchange::MergedTable& table : exchange::kMergedTables) {
        // Candidate tables use maxCandidates, all others maxRows; a count equal to the limit is
        // still accepted.
        const qint64 limit = table.candidateTable ? limits.maxCandidates : limits.maxRows;
        const Statement count = prepare(db, QStringLiteral("SELECT count(*) FROM [%1]").arg(table.name));
        // A missing merged table fails here with SQLITE_ERROR, which readFailure words as a wrong
        // structure of that table.
        if (!count || sqlite3_step(count.get()) != SQLITE_ROW) {
            *reason = readFailure(db, table.name);
            return false;
        }
        if (sqlite3_column_int64(count.get(), 0) > limit) {
            *reason = QStringLiteral("数据包中%1表的记录超过%2条").arg(table.name).arg(limit);
            return false;
        }
    }
    return true;
}

// A new file, never one that is there already, bounded in size by the
// package's.
Connection createCopy(const QString& copy, qint64 packageBytes, QString* reason)
{
    // QFileInfo::exists follows links and says false for a link to nothing, so isSymLink is
    // checked too; SQLITE_OPEN_NOFOLLOW also makes the open refuse a path that is a link.
    if (QFileInfo::exists(copy) || QFileInfo(copy).isSymLink()) {
        *reason = QStringLiteral("无法建立数据包数据库的副本（%1已存在）").arg(copy);
        return nullptr;
    }
    sqlite3* handle = nullptr;
    const int opened = sqlite3_open_v2(QFile::encodeName(copy).constData(), &handle,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW, nullptr);
    Connection db(handle);
    // max_page_count caps the copy, so an insert beyond it fails with SQLITE_FULL, which copyTable
    // reports as a package too large. Journal and syncing are off because a failed copy is
    // deleted, never recovered.
    const qint64 pages = (kCopyGrowth * packageBytes + kCopySlackBytes) / kPageSize;
    const QByteArray settings = QStringLiteral("PRAGMA page_size=%1; PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; "
                                               "PRAGMA max_page_count=%2;")
                                    .arg(kPageSize)
                                    .arg(pages)
                                    .toUtf8();
    if (opened != SQLITE_OK || sqlite3_exec(db.get(), settings.constData(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        *reason = QStringLiteral("无法建立数据包数据库的副本（%1）")
                      .arg(db ? libraryText(db.get()) : QStringLiteral("out of memory"));
        // The connection is closed before the file is removed, so no partial copy is left behind.
        db.reset();
        QFile::remove(copy);
        return nullptr;
    }
    return db;
}

bool execute(sqlite3* db, const QString& sql)
{
    return sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

// The rows of one table, in the package's order, each with its row number
// (the photo and log numbers are those).
bool copyTable(sqlite3* package, sqlite3* copy, const exchange::MergedTable& table, QString* reason)
{
    // rowid is copied explicitly so the copy's row numbers equal the package's, which the photo
    // and log numbers refer to.
    const QString columns = QStringLiteral("rowid,") + quotedColumns(table.columns);
    const Statement select =
        prepare(package, QStringLiteral("SELECT %1 FROM [%2] ORDER BY rowid").arg(columns, table.name));
    if (!select) {
        *reason = readFailure(package, table.name);
        return false;
    }
    // Example: three listed columns give count 4 and the placeholders "?,?,?,?", matching rowid
    // plus the three names.
    const int count = int(table.columns.size()) + 1;
    const Statement insert = prepare(copy,
                                     QStringLiteral("INSERT INTO [%1](%2) VALUES(?%3)")
                                         .arg(table.name, columns, QStringLiteral(",?").repeated(count - 1)));
    if (!insert) {
        *reason = QStringLiteral("无法建立数据包数据库的副本（%1）").arg(libraryText(copy));
        return false;
    }
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(select.get())) == SQLITE_ROW) {
        for (int column = 0; column < count; ++column)
            sqlite3_bind_value(insert.get(), column + 1, sqlite3_column_value(select.get(), column));
        if (sqlite3_step(insert.get()) != SQLITE_DONE) {
            *reason = sqlite3_errcode(copy) == SQLITE_FULL
                ? QStringLiteral("数据包的数据库过大（%1）").arg(libraryText(copy))
                : QStringLiteral("数据包中%1表的数据不符合本系统的数据库结构（%2）").arg(table.name, libraryText(copy));
            return false;
        }
        // Reset lets the one prepared insert be stepped again for the next row.
        sqlite3_reset(insert.get());
    }
    if (step != SQLITE_DONE) {
        *reason = readFailure(package, table.name);
        return false;
    }
    return true;
}

bool copyRows(sqlite3* package, sqlite3* copy, QString* reason)
{
    // One transaction covers the schema and all rows; on a failure nothing is committed, and the
    // caller closes and deletes the file.
    if (!execute(copy, QStringLiteral("BEGIN"))) {
        *reason = QStringLiteral("无法建立数据包数据库的副本（%1）").arg(libraryText(copy));
        return false;
    }
    // The copy gets this program's schema, so copyTable's inserts are checked against it rather
    // than the package's own definitions.
    for (const QString& statement : core::schema::createStatements(true)) {
        if (!execute(copy, statement)) {
            *reason = QStringLiteral("无法建立数据包数据库的副本（%1）").arg(libraryText(copy));
            return false;
        }
    }
    for (const exchange::MergedTable& table : exchange::kMergedTables) {
        if (!copyTable(package, copy, table, reason))
            return false;
    }
    if (!execute(copy, QStringLiteral("COMMIT"))) {
        *reason = QStringLiteral("无法建立数据包数据库的副本（%1）").arg(libraryText(copy));
        return false;
    }
    return true;
}

} // namespace

// All checks run on the package before the copy file is made, so a refused package never creates a
// file.
bool copyPackageDatabase(const QString& source, const QString& copy, const CopyLimits& limits, QString* reason)
{
    reason->clear();
    const Connection package = openPackage(source, reason);
    if (!package || !checkIntegrity(package.get(), reason) || !checkSchema(package.get(), reason)
        || !checkRowCounts(package.get(), limits, reason))
        return false;
    Connection target = createCopy(copy, QFileInfo(source).size(), reason);
    if (!target)
        return false;
    const bool copied = copyRows(package.get(), target.get(), reason);
    // Closed by hand rather than by the deleter so the close result is seen and a failed close
    // refuses the copy.
    const bool closed = sqlite3_close(target.release()) == SQLITE_OK;
    if (copied && closed)
        return true;
    // A close failure after a good copy has no reason yet, so a generic one is set; a failed copy
    // keeps the reason copyRows gave.
    if (copied)
        *reason = QStringLiteral("无法建立数据包数据库的副本");
    QFile::remove(copy);
    return false;
}

} // namespace packagereader
