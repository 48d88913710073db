#include "exchange/PackageDatabase.h"

#include "core/db/Database.h"

#include <sqlcipher/sqlite3.h>

namespace exchange {

namespace {

const QString kFormatError = QStringLiteral("数据库格式错误！");
const QString kReadError = QStringLiteral("数据导入错误！");
// Library instructions between two looks at the clock.
constexpr int kProgressSteps = 1000;
// The largest value a row may hold: a photo name or a verdict is a few
// dozen bytes.
constexpr int kMaxValueBytes = 1024 * 1024;

} // namespace

const QStringList& PackageDatabase::tables()
{
    static const QStringList names = {QStringLiteral("unit"), QStringLiteral("class"), QStringLiteral("student"),
                                      QStringLiteral("photo"), QStringLiteral("status")};
    return names;
}

PackageDatabase::PackageDatabase(std::unique_ptr<core::db::Database> database, const PackageLimits& limits)
    : m_database(std::move(database))
    , m_limits(limits)
{
    sqlite3_progress_handler(m_database->handle(), kProgressSteps, &PackageDatabase::progress, this);
    sqlite3_limit(m_database->handle(), SQLITE_LIMIT_LENGTH, kMaxValueBytes);
}

PackageDatabase::~PackageDatabase()
{
    sqlite3_progress_handler(m_database->handle(), 0, nullptr, nullptr);
}

std::unique_ptr<PackageDatabase> PackageDatabase::open(const QString& path, const PackageLimits& limits, QString* error)
{
    auto database = core::db::Database::open(path, QString(), error);
    if (!database) {
        *error = kFormatError + *error;
        return nullptr;
    }
    std::unique_ptr<PackageDatabase> package(new PackageDatabase(std::move(database), limits));
    if (!package->checkSchema(error) || !package->checkRowCounts(error))
        return nullptr;
    return package;
}

int PackageDatabase::progress(void* self)
{
    auto* package = static_cast<PackageDatabase*>(self);
    if (package->m_spentMs + package->m_step.elapsed() <= package->m_limits.deadlineMs)
        return 0;
    package->m_timedOut = true;
    return 1;
}

bool PackageDatabase::forEachRow(const QString& sql, const std::function<bool(const QVariantList&)>& onRow,
                                 QString* error)
{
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
        if (!onRow(row))
            return true;
    }
}

// The tables read must be plain tables, and nothing may run while they are
// read: a view, a virtual table or a trigger refuses the package.
bool PackageDatabase::checkSchema(QString* error)
{
    QString refusal;
    const bool read = forEachRow(
        QStringLiteral("SELECT type, name, sql FROM sqlite_master"),
        [&](const QVariantList& row) {
            const QString type = row.at(0).toString();
            const QString name = row.at(1).toString();
            if (type == QStringLiteral("trigger"))
                refusal = QStringLiteral("数据包的数据库含有触发器%1").arg(name);
            else if (tables().contains(name, Qt::CaseInsensitive) && type == QStringLiteral("view"))
                refusal = QStringLiteral("数据包中的%1是视图，不是数据表").arg(name);
            else if (tables().contains(name, Qt::CaseInsensitive) && type == QStringLiteral("table")
                     && row.at(2).toString().simplified().startsWith(QStringLiteral("CREATE VIRTUAL"),
                                                                     Qt::CaseInsensitive))
                refusal = QStringLiteral("数据包中的%1是虚拟表，不是数据表").arg(name);
            return refusal.isEmpty();
        },
        error);
    if (!read) {
        if (!m_timedOut)
            *error = kFormatError + error->mid(kReadError.size());
        return false;
    }
    if (!refusal.isEmpty()) {
        *error = kFormatError + refusal;
        return false;
    }
    return true;
}

bool PackageDatabase::checkRowCounts(QString* error)
{
    const QStringList photoTables = {QStringLiteral("photo"), QStringLiteral("status")};
    for (const QString& table : tables()) {
        const qint64 limit = photoTables.contains(table) ? m_limits.maxRows : m_limits.maxCandidates;
        qint64 count = -1;
        QString failure;
        // A missing table is left to the query that reads it.
        const bool read = forEachRow(
            QStringLiteral("SELECT count(*) FROM [%1]").arg(table),
            [&count](const QVariantList& row) {
                count = row.at(0).toLongLong();
                return false;
            },
            &failure);
        if (!read && m_timedOut) {
            *error = failure;
            return false;
        }
        if (count > limit) {
            *error = kFormatError + QStringLiteral("数据包中%1表的记录超过%2条").arg(table).arg(limit);
            return false;
        }
    }
    return true;
}

} // namespace exchange
