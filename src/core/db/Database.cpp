/*
 * Wraps one SQLCipher connection together with a file lock. open and create both run openHandle.
 * It checks that the file exists, optionally takes a shared lock, opens the file and applies the
 * key. A first read then proves the key, iif() is registered and foreign keys are turned off.
 * prepare, exec, query and scalar go through prepare, and failures are kept as the last error. An
 * exclusive lock can outlive close and be turned back into a shared lock on reopen while it still
 * locks the file at the path. Transaction begins immediately and rolls back on destruction unless
 * committed.
 */
#include "core/db/Database.h"
#include "core/db/Statement.h"

#include <QFile>
#include <QFileInfo>

#include <sqlcipher/sqlite3.h>

namespace core::db {

namespace {

// Used both as SQLite's busy timeout and as the wait for the shared file lock.
constexpr int kBusyTimeoutMs = 5000;

// iif(condition, whenTrue, whenFalse): the conditional the system's SQL uses.
void iifFunction(sqlite3_context* context, int, sqlite3_value** args)
{
    // A NULL condition counts as false and any non-zero numeric value as true. E.g. iif(NULL,1,2)
    // and iif(0,1,2) both give 2.
    const bool condition = sqlite3_value_type(args[0]) != SQLITE_NULL && sqlite3_value_double(args[0]) != 0.0;
    sqlite3_result_value(context, args[condition ? 1 : 2]);
}

} // namespace

int Rows::columnIndex(const QString& name) const
{
    // Names match ignoring case; the first match wins, and -1 means no such column.
    for (int i = 0; i < columns.size(); ++i) {
        if (columns.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QVariant Rows::value(int row, const QString& column) const
{
    const int index = columnIndex(column);
    // An unknown column or a row out of range gives an invalid QVariant rather than failing.
    if (index < 0 || row < 0 || row >= values.size())
        return {};
    return values.at(row).value(index);
}

Database::Database(QString path, QString key)
    : m_path(std::move(path))
    , m_key(std::move(key))
{
}

Database::~Database()
{
    close();
}

std::unique_ptr<Database> Database::open(const QString& path, const QString& key, QString* error, Locking locking)
{
    std::unique_ptr<Database> db(new Database(path, key));
    db->m_locking = locking;
    // On failure openHandle has already closed any handle, and the unique_ptr frees the object.
    if (!db->openHandle(false, error))
        return nullptr;
    return db;
}

std::unique_ptr<Database> Database::create(const QString& path, const QString& key, QString* error)
{
    // An existing path is refused, so create only ever makes a new file.
    if (QFileInfo::exists(path)) {
        if (error)
            *error = QStringLiteral("文件已存在：%1").arg(path);
        return nullptr;
    }
    std::unique_ptr<Database> db(new Database(path, key));
    if (!db->openHandle(true, error))
        return nullptr;
    return db;
}

bool Database::openHandle(bool create, QString* error)
{
    // Only a shared lock is dropped here; an exclusive lock held across the close stays held after
    // a failed open.
    auto fail = [&](const QString& message) {
        if (m_handle) {
            sqlite3_close_v2(m_handle);
            m_handle = nullptr;
        }
        if (m_fileLock && m_fileLock->mode() == FileLock::Mode::Shared)
            m_fileLock.reset();
        m_lastError = message;
        if (error)
            *error = message;
        return false;
    };

    if (!create && !QFileInfo(m_path).isFile())
        return fail(QStringLiteral("找不到数据库文件 %1").arg(m_path));
    // The shared lock is taken before sqlite3_open_v2, so the file is already held while the
    // connection is set up. Creating skips it.
    if (!create && m_locking == Locking::Shared) {
        QString message;
        if (!lockShared(&message))
            return fail(message);
    }

    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
    const QByteArray encodedPath = QFile::encodeName(m_path);
    if (sqlite3_open_v2(encodedPath.constData(), &m_handle, flags, nullptr) != SQLITE_OK) {
        // sqlite3_open_v2 can leave a handle even when it fails; fail closes it.
        return fail(m_handle ? QString::fromUtf8(sqlite3_errmsg(m_handle)) : QStringLiteral("无法打开数据库文件"));
    }
    if (sqlite3_extended_result_codes(m_handle, 1) != SQLITE_OK
        || sqlite3_busy_timeout(m_handle, kBusyTimeoutMs) != SQLITE_OK)
        return fail(QString::fromUtf8(sqlite3_errmsg(m_handle)));

    // With an empty key, sqlite3_key is not called at all.
    if (!m_key.isEmpty()) {
        const QByteArray keyBytes = m_key.toUtf8();
        if (sqlite3_key(m_handle, keyBytes.constData(), int(keyBytes.size())) != SQLITE_OK)
            return fail(QString::fromUtf8(sqlite3_errmsg(m_handle)));
    }

    // A wrong key (or a file that is no database) shows on the first read.
    char* message = nullptr;
    if (sqlite3_exec(m_handle, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, &message) != SQLITE_OK) {
        const QString text = message ? QString::fromUtf8(message) : QStringLiteral("无法读取数据库");
        sqlite3_free(message);
        return fail(text);
    }

    // The system's SQL needs iif(); a connection without it would fail later
    // statements one by one, so it fails here.
    if (sqlite3_create_function(m_handle, "iif", 3, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, iifFunction, nullptr,
                                nullptr)
        != SQLITE_OK)
        return fail(QString::fromUtf8(sqlite3_errmsg(m_handle)));
    message = nullptr;
    // Foreign key enforcement is off on every connection this class opens, including after reopen.
    if (sqlite3_exec(m_handle, "PRAGMA foreign_keys=OFF", nullptr, nullptr, &message) != SQLITE_OK) {
        const QString text = message ? QString::fromUtf8(message) : QString::fromUtf8(sqlite3_errmsg(m_handle));
        sqlite3_free(message);
        return fail(text);
    }
    m_lastError.clear();
    return true;
}

void Database::close()
{
    if (m_handle) {
        sqlite3_close_v2(m_handle);
        m_handle = nullptr;
    }
    if (m_fileLock && m_fileLock->mode() == FileLock::Mode::Shared)
        m_fileLock.reset();
}

bool Database::lockShared(QString* error)
{
    if (m_fileLock) {
        // The compaction's exclusive lock, kept over the close: still on the
        // file the path names (nothing was renamed over it), it turns shared.
        if (m_fileLock->locks(m_path) && m_fileLock->makeShared(error))
            return true;
        // Otherwise the old lock is dropped and a new shared lock is taken on the current path,
        // waiting up to kBusyTimeoutMs.
        m_fileLock.reset();
    }
    m_fileLock = FileLock::shared(m_path, kBusyTimeoutMs, error);
    return m_fileLock != nullptr;
}

bool Database::lockExclusive(QString* error)
{
    // An existing lock, shared or exclusive, is upgraded in place rather than replaced.
    if (m_fileLock)
        return m_fileLock->makeExclusive(error);
    m_fileLock = FileLock::exclusive(m_path, error);
    return m_fileLock != nullptr;
}

void Database::releaseExclusive()
{
    if (!m_fileLock || m_fileLock->mode() != FileLock::Mode::Exclusive)
        return;
    // With no open handle, with the lock on a file no longer at the path, or when the downgrade
    // fails, the lock is dropped entirely.
    if (!m_handle || !m_fileLock->locks(m_path) || !m_fileLock->makeShared(nullptr))
        m_fileLock.reset();
}

bool Database::holdsExclusiveLock() const
{
    return m_fileLock && m_fileLock->mode() == FileLock::Mode::Exclusive;
}

bool Database::reopen(QString* error)
{
    // close keeps an exclusive lock, so the lockShared step inside openHandle can downgrade it;
    // the key and the locking choice stay as they were.
    close();
    return openHandle(false, error);
}

void Database::setErrorFromHandle()
{
    m_lastError = m_handle ? QString::fromUtf8(sqlite3_errmsg(m_handle)) : QStringLiteral("数据库未打开");
}

std::unique_ptr<Statement> Database::prepare(const QString& sql)
{
    if (!m_handle) {
        setError(QStringLiteral("数据库未打开"));
        return nullptr;
    }
    sqlite3_stmt* stmt = nullptr;
    const QByteArray text = sql.toUtf8();
    // Only the first statement in sql is prepared and the rest is ignored; execScript runs
    // several.
    if (sqlite3_prepare_v2(m_handle, text.constData(), int(text.size()), &stmt, nullptr) != SQLITE_OK) {
        setErrorFromHandle();
        sqlite3_finalize(stmt);
        return nullptr;
    }
    // Text holding no statement, such as only whitespace or a comment, prepares successfully with
    // a null stmt.
    if (!stmt) {
        setError(QStringLiteral("空语句"));
        return nullptr;
    }
    return std::make_unique<Statement>(*this, stmt);
}

bool Database::exec(const QString& sql, const QVariantList& params)
{
    auto stmt = prepare(sql);
    return stmt && stmt->run(params);
}

bool Database::execScript(const QString& sql)
{
    if (!m_handle) {
        setError(QStringLiteral("数据库未打开"));
        return false;
    }
    char* message = nullptr;
    // Runs every statement in sql, without parameters; the first failure stops it and its message
    // becomes the last error.
    if (sqlite3_exec(m_handle, sql.toUtf8().constData(), nullptr, nullptr, &message) != SQLITE_OK) {
        m_lastError = message ? QString::fromUtf8(message) : QString::fromUtf8(sqlite3_errmsg(m_handle));
        sqlite3_free(message);
        return false;
    }
    return true;
}

std::optional<Rows> Database::query(const QString& sql, const QVariantList& params)
{
    auto stmt = prepare(sql);
    if (!stmt)
        return std::nullopt;
    Rows rows;
    // Column names are read before running, so an empty result still carries them.
    const int count = stmt->columnCount();
    for (int i = 0; i < count; ++i)
        rows.columns.append(stmt->columnName(i));
    const bool ok = stmt->run(params, [&](const Statement& row) {
        QVariantList values;
        values.reserve(count);
        for (int i = 0; i < count; ++i)
            values.append(row.value(i));
        rows.values.append(std::move(values));
    });
    if (!ok)
        return std::nullopt;
    return rows;
}

QVariant Database::scalar(const QString& sql, const QVariantList& params)
{
    // The error is cleared first, so after an invalid result a caller can tell from lastError
    // whether the query failed or simply had no rows.
    m_lastError.clear();
    auto rows = query(sql, params);
    if (!rows || rows->isEmpty())
        return {};
    return rows->values.first().value(0);
}

qint64 Database::lastInsertRowId() const
{
    // Returns 0 when closed; otherwise the rowid of the latest successful insert on this
    // connection.
    return m_handle ? sqlite3_last_insert_rowid(m_handle) : 0;
}

int Database::changes() const
{
    return m_handle ? sqlite3_changes(m_handle) : 0;
}

QString Database::placeholders(qsizetype count)
{
    QString text;
    // E.g. count 3 gives "?,?,?", and 0 gives an empty string.
    for (qsizetype i = 0; i < count; ++i)
        text += i ? QStringLiteral(",?") : QStringLiteral("?");
    return text;
}

Transaction::Transaction(Database& db)
    : m_db(db)
{
    // BEGIN IMMEDIATE takes the write lock at once, waiting up to the busy timeout. A lock
    // conflict therefore shows here rather than at the first write; m_active stays false when it
    // fails.
    m_active = m_db.exec(QStringLiteral("BEGIN IMMEDIATE"));
}

Transaction::~Transaction()
{
    // Any uncommitted transaction, including one whose COMMIT failed, is rolled back here.
    if (m_active)
        m_db.exec(QStringLiteral("ROLLBACK"));
}

bool Transaction::commit()
{
    if (!m_active)
        return false;
    if (!m_db.exec(QStringLiteral("COMMIT")))
        return false;
    m_active = false;
    return true;
}

} // namespace core::db
