#include "core/shell/OperatorLogin.h"

#include "core/db/Database.h"
#include "core/security/PasswordHash.h"
#include "core/site/ExamSiteRecord.h"

namespace core {

namespace {
bool yes(const QVariant& value)
{
    return !value.isNull() && value.toLongLong() != 0;
}
} // namespace

OperatorRights OperatorRights::of(const QVariant& manager, const QVariant& checker, const QVariant& normal,
                                  const QString& userNo)
{
    return {yes(manager), yes(checker), yes(normal), userNo.toUpper() == QStringLiteral("SYSTEM")};
}

OperatorLogin::OperatorLogin(db::Database& database)
    : m_database(database)
{
}

OperatorLogin::Outcome OperatorLogin::login(const QString& userNo, const QString& password)
{
    // user_no is COLLATE NOCASE: "System" finds "system", " system" does not.
    const auto rows = m_database.query(
        QStringLiteral("SELECT user_no, user_name, user_password, user_manager, user_cheaker, user_normal "
                       "FROM users WHERE user_no=? ORDER BY rowid"),
        {userNo});
    if (!rows) {
        m_error = m_database.lastError();
        return Outcome::Failed;
    }
    for (const QVariantList& row : rows->values) {
        if (!PasswordHash::verify(password, row.at(2).toString()))
            continue;
        m_operator.userNo = row.at(0).toString();
        m_operator.userName = row.at(1).toString();
        m_operator.rights = OperatorRights::of(row.at(3), row.at(4), row.at(5), m_operator.userNo);
        return Outcome::LoggedIn;
    }
    return Outcome::Refused;
}

std::optional<bool> OperatorLogin::examSiteRecorded()
{
    return core::examSiteRecorded(m_database, &m_error);
}

} // namespace core
