/*
 * Compacts the database by exporting it through a second, unlocked connection into an attached
 * copy, checking that copy and renaming it over the original. run holds the database's exclusive
 * lock for the whole span: it closes the shared connection, calls compact, reopens the connection
 * and only then releases the lock, so the outcome can carry both a compaction error and a
 * reopening error. compact removes a stale copy, has copyInto fill a new one, checks it and
 * commits it. Every failure after the copy exists deletes it and its journal file. injected lets
 * the test fault break the run at four fixed points.
 */
#include "exchange/DatabaseCompaction.h"

#include "core/context/ProgramContext.h"
#include "platform/files/SaveFile.h"

#include <QFile>
#include <QFileInfo>

namespace exchange {

DatabaseCompaction::DatabaseCompaction(core::ProgramContext& context)
    : m_context(context)
{
}

QString DatabaseCompaction::missingText()
{
    return QStringLiteral(" 数据库文件不存在！");
}

QString DatabaseCompaction::waitText()
{
    return QStringLiteral("正在进行数据维护，请稍候……");
}

QString DatabaseCompaction::successText()
{
    return QStringLiteral("数据库维护成功！");
}

QString DatabaseCompaction::failureText(const QString& reason)
{
    return QStringLiteral("数据库维护失败！") + reason;
}

bool DatabaseCompaction::databaseExists() const
{
    return QFileInfo(m_context.database->path()).isFile();
}

// With no fault set, nothing is injected. A fault's text is stored in *error even when it is
// empty, but only a non-empty text stops the step.
bool DatabaseCompaction::injected(Step step, QString* error) const
{
    if (!m_fault)
        return false;
    *error = m_fault(step);
    return !error->isEmpty();
}

DatabaseCompaction::Outcome DatabaseCompaction::run()
{
    core::db::Database& db = *m_context.database;
    Outcome outcome;
    // Nothing has been closed yet, so a failure here returns the lock's error with the connection
    // untouched.
    if (!db.lockExclusive(&outcome.error))
        return outcome;

    if (m_context.dataEnvironment)
        m_context.dataEnvironment->Conn1().close();
    else
        db.close();

    outcome.ok = compact(db.path(), &outcome.error);

    const bool reopened = m_context.dataEnvironment ? m_context.dataEnvironment->Conn1().reopen(&outcome.reopenError)
                                                    : db.reopen(&outcome.reopenError);
    // A failed compaction still reopens the connection. reopenError is emptied on success, so it
    // only ever tells of a connection left closed.
    if (reopened)
        outcome.reopenError.clear();
    db.releaseExclusive();
    return outcome;
}

bool DatabaseCompaction::compact(const QString& database, QString* error)
{
    const core::ProgramTree& tree = m_context.tree;
    QString copy = tree.compactionCopy();
    // A dangling symlink is not seen by exists, hence the second test. After removal the copy's
    // path is asked for again rather than reused.
    if (QFileInfo::exists(copy) || QFileInfo(copy).isSymLink()) {
        if (!QFile::remove(copy)) {
            *error = QStringLiteral("无法删除 %1").arg(copy);
            return false;
        }
        copy = tree.compactionCopy();
    }
    if (injected(Step::RemoveStale, error))
        return false;

    auto discardCopy = [&] {
        QFile::remove(copy);
        QFile::remove(copy + QStringLiteral("-journal"));
        return false;
    };
    if (!copyInto(database, copy, error) || injected(Step::Copy, error))
        return discardCopy();

    QString checkError;
    auto check = core::db::Database::open(copy, m_context.settings.databasePassword(), &checkError,
                                          core::db::Database::Locking::None);
    if (!check) {
        *error = checkError;
        return discardCopy();
    }
    // Only a single row reading ok passes; a damaged copy gives one or more rows describing what
    // is wrong.
    const auto verdict = check->query(QStringLiteral("PRAGMA integrity_check"));
    if (!verdict || verdict->size() != 1 || verdict->values.first().value(0).toString() != u"ok") {
        *error = verdict ? QStringLiteral("压缩后的数据库未通过完整性检查") : check->lastError();
        return discardCopy();
    }
    // The check connection is closed before the rename, so no handle is left open on the file that
    // becomes the database.
    check.reset();
    // Check and Replace are tested at the same point: after the check connection is closed and
    // before the rename.
    if (injected(Step::Check, error) || injected(Step::Replace, error))
        return discardCopy();
    // Written to the disk, renamed over the database, and the rename itself
    // on the disk with its folder.
    std::string reason;
    if (!platform::files::commitFinished(QFile::encodeName(copy).toStdString(),
                                         QFile::encodeName(database).toStdString(), &reason)) {
        *error = QStringLiteral("无法替换数据库文件：") + QString::fromStdString(reason);
        return discardCopy();
    }
    return true;
}

bool DatabaseCompaction::copyInto(const QString& database, const QString& copy, QString* error)
{
    // The lock is held exclusive by the shared connection's own descriptor.
    const QString key = m_context.settings.databasePassword();
    auto source = core::db::Database::open(database, key, error, core::db::Database::Locking::None);
    if (!source)
        return false;
    // The connection may not create files: the copy starts as an empty file
    // (an empty database) with the database's permissions.
    QFile empty(copy);
    // NewOnly fails if the file already exists, which compact has ruled out by removing any stale
    // copy first.
    if (!empty.open(QIODevice::WriteOnly | QIODevice::NewOnly)
        || !empty.setPermissions(QFileInfo(database).permissions())) {
        *error = QStringLiteral("无法创建 %1：%2").arg(copy, empty.errorString());
        return false;
    }
    empty.close();
    auto failed = [&] {
        *error = source->lastError();
        return false;
    };
    // Path and key go in as values, never as SQL text.
    if (!source->exec(QStringLiteral("ATTACH DATABASE ? AS compacted KEY ?"), {copy, key}))
        return failed();
    const QVariant userVersion = source->scalar(QStringLiteral("PRAGMA main.user_version"));
    if (!userVersion.isValid()
        || !source->exec(QStringLiteral("SELECT sqlcipher_export('compacted')"))
        // The export leaves the header's user version behind.
        || !source->exec(QStringLiteral("PRAGMA compacted.user_version=%1").arg(userVersion.toLongLong()))
        || !source->exec(QStringLiteral("DETACH DATABASE compacted")))
        return failed();
    return true;
}

} // namespace exchange
