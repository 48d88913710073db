/*
 * Opens a package database only through the reader's copy, and runs queries on that copy under a
 * time budget. read runs the external reader with the package, the copy path and the row limits,
 * turns each way the reader can end into an operator message, and then hands the copy to open. The
 * constructor installs a progress handler and a value-length limit on the connection, and the
 * destructor takes the handler off again. forEachRow resets the time account for each query, and
 * progress reads that account to interrupt the library once the query's own time passes the
 * deadline.
 */
#include "exchange/PackageDatabase.h"

#include "core/db/Database.h"
#include "exchange/PackageColumns.h"
#include "platform/process/BoundedRun.h"

#include <QFile>
#include <QFileInfo>

#include <sqlcipher/sqlite3.h>

#include <algorithm>
#include <climits>

namespace exchange {

namespace {

const QString kFormatError = QStringLiteral("数据库格式错误！");
const QString kReadError = QStringLiteral("数据导入错误！");
// Library instructions between two looks at the clock.
constexpr int kProgressSteps = 1000;
// The reader's exit code for a refused package, whose reason it writes out.
constexpr int kRefused = 1;
// A reason is a sentence; anything beyond this is not read.
constexpr qsizetype kMaxReasonBytes = 4096;

} // namespace

PackageDatabase::PackageDatabase(std::unique_ptr<core::db::Database> database, const PackageLimits& limits)
    : m_database(std::move(database))
    , m_limits(limits)
{
    // The library calls progress every kProgressSteps instructions with this object as argument; a
    // nonzero return interrupts the running statement, which then steps to Error.
    sqlite3_progress_handler(m_database->handle(), kProgressSteps, &PackageDatabase::progress, this);
    // Any string or blob longer than kMaxPackageValueBytes makes the statement that produces it
    // fail, so no row can carry a huge value.
    sqlite3_limit(m_database->handle(), SQLITE_LIMIT_LENGTH, kMaxPackageValueBytes);
}

PackageDatabase::~PackageDatabase()
{
    // Cleared so the library cannot call progress with a pointer to this object while the
    // connection outlives the destructor body.
    sqlite3_progress_handler(m_database->handle(), 0, nullptr, nullptr);
}

std::unique_ptr<PackageDatabase> PackageDatabase::open(const QString& path, const PackageLimits& limits, QString* error)
{
    auto database = core::db::Database::open(path, QString(), error);
    // The reason from Database::open is kept behind the format prefix, so the operator sees both.
    if (!database) {
        *error = kFormatError + *error;
        return nullptr;
    }
    return std::unique_ptr<PackageDatabase>(new PackageDatabase(std::move(database), limits));
}

std::unique_ptr<PackageDatabase> PackageDatabase::read(const QString& reader, const QString& package,
                                                       const QString& copy, const PackageLimits& limits, QString* error)
{
    // A missing or non-executable reader is reported as a read failure, not as a refused package.
    if (!QFileInfo(reader).isExecutable()) {
        *error = kReadError + QStringLiteral("找不到程序%1").arg(reader);
        return nullptr;
    }
    // Any old copy is removed first, so a file left by an earlier run cannot pass the isFile check
    // below when the reader makes none.
    QFile::remove(copy);
    const auto run = platform::runBounded(
        reader, {package, copy, QString::number(limits.maxCandidates), QString::number(limits.maxRows)},
        int(std::min<qint64>(limits.deadlineMs, INT_MAX)), kMaxReasonBytes);
    using End = platform::BoundedRunResult::End;
    switch (run.end) {
    case End::NotStarted:
        *error = kReadError + QStringLiteral("无法启动程序%1（%2）").arg(reader, run.error);
        return nullptr;
    case End::Crashed:
        *error = kFormatError + QStringLiteral("读取数据包的数据库时程序异常终止");
        return nullptr;
    case End::TimedOut:
        *error = kFormatError + QStringLiteral("读取数据包的数据超时");
        return nullptr;
    case End::Finished:
        break;
    }
    const QString said = QString::fromUtf8(run.output).trimmed();
    // A clean exit that left no copy is refused too. The reader's own text is shown only for exit
    // code 1 with a non-empty text; exit code 2, or 1 with nothing said, shows the code instead.
    if (run.exitCode != 0 || !QFileInfo(copy).isFile()) {
        *error = kFormatError
            + (run.exitCode == kRefused && !said.isEmpty()
                   ? said
                   : QStringLiteral("读取数据包的数据库的程序出错（退出码%1）").arg(run.exitCode));
        return nullptr;
    }
    return open(copy, limits, error);
}

int PackageDatabase::progress(void* self)
{
    auto* package = static_cast<PackageDatabase*>(self);
    // Adds the finished steps to the step under way. With a 30000 ms deadline, 29500 ms spent and
    // 600 ms in this step, the sum of 30100 interrupts. m_timedOut lets forEachRow tell this
    // interruption from a library error.
    if (package->m_spentMs + package->m_step.elapsed() <= package->m_limits.deadlineMs)
        return 0;
    package->m_timedOut = true;
    return 1;
}

bool PackageDatabase::forEachRow(const QString& sql, const std::function<bool(const QVariantList&)>& onRow,
                                 QString* error)
{
    // Reset for each query, so every query gets the whole deadline; starting m_step here means a
    // progress call during prepare counts from this moment.
    m_timedOut = false;
    m_spentMs = 0;
    m_step.start();
    auto statement = m_database->prepare(sql);
    if (!statement) {
        *error = kReadError + m_database->lastError();
        return false;
    }
    for (;;) {
        // The time of onRow (local writes, the operator's answers) is not
        // the package's.
        m_step.start();
        const auto step = statement->step();
        m_spentMs += m_step.elapsed();
        switch (step) {
        case core::db::Statement::Step::Done:
            return true;
        case core::db::Statement::Step::Error:
            *error = m_timedOut ? kFormatError + QStringLiteral("读取数据包的数据超时")
                                : kReadError + m_database->lastError();
            return false;
        case core::db::Statement::Step::Row:
            break;
        }
        QVariantList row;
        row.reserve(statement->columnCount());
        for (int column = 0; column < statement->columnCount(); ++column)
            row.append(statement->value(column));
        // A refusal by onRow ends the loop as a success, and the remaining rows are never stepped.
        if (!onRow(row))
            return true;
    }
}

} // namespace exchange
