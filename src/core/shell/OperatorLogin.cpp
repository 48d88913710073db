/*
 * Identifies an operator against table users and reports LoggedIn with name and rights, Refused,
 * or Failed with the database's text. login() reads every row carrying the typed code, in rowid
 * order, and takes the first whose stored hash accepts the password. On a match whose hash needs
 * rehashing, strengthenHash() stores a new hash for that row alone. examSiteRecorded() forwards to
 * the free function and shares m_error with login(), so error() holds whichever of the two failed
 * last.
 */
#include "core/shell/OperatorLogin.h"

#include "core/db/Database.h"
#include "core/security/PasswordHash.h"
#include "core/site/ExamSiteRecord.h"
#include "core/site/OperatorStore.h"

#include <iterator>

namespace core {

namespace {
// Null is false, and so is any value that converts to zero: 1 or -1 are true, and text that is not
// a number gives 0.
bool yes(const QVariant& value)
{
    return !value.isNull() && value.toLongLong() != 0;
}
} // namespace

OperatorRights OperatorRights::of(const QVariant& manager, const QVariant& checker, const QVariant& normal,
                                  const QString& userNo)
{
    // The administrator right comes from the code, not from a column.
    return {yes(manager), yes(checker), yes(normal), OperatorStore::isAdministratorCode(userNo)};
}

OperatorLogin::OperatorLogin(db::Database& database)
    : m_database(database)
{
}

OperatorLogin::Outcome OperatorLogin::login(const QString& userNo, const QString& password)
{
    // user_no is COLLATE NOCASE: "System" finds "system", " system" does not.
    const auto rows = m_database.query(
        QStringLiteral("SELECT user_no, user_name, user_password, user_manager, user_cheaker, user_normal, rowid "
                       "FROM users WHERE user_no=? ORDER BY rowid"),
        {userNo});
    // A query that fails gives nullopt; an empty result is a valid answer and goes on to refusal.
    if (!rows) {
        m_error = m_database.lastError();
        return Outcome::Failed;
    }
    if (rows->isEmpty())
        PasswordHash::verifyNothing(password);
    // A code can match several rows, for example "System" and "system" under NOCASE. The first row
    // whose hash accepts the password wins, and later rows are never tried.
    for (const QVariantList& row : rows->values) {
        const QString stored = row.at(2).toString();
        if (!PasswordHash::verify(password, stored))
            continue;
        m_operator.userNo = row.at(0).toString();
        m_operator.userName = row.at(1).toString();
        // Rights are taken from the stored code, not from the typed one.
        m_operator.rights = OperatorRights::of(row.at(3), row.at(4), row.at(5), m_operator.userNo);
        if (PasswordHash::needsRehash(stored))
            strengthenHash(row.at(6), password);
        return Outcome::LoggedIn;
    }
    // Reached when no row exists or none accepts the password.
    return Outcome::Refused;
}

void OperatorLogin::strengthenHash(const QVariant& rowid, const QString& password)
{
    // Best effort: the operator is logged in either way, and a hash that
    // cannot be replaced now is replaced at a later login.
    const QString hash = PasswordHash::make(password);
    // An empty hash is not stored, and the result of exec() is not checked.
    if (!hash.isEmpty())
        m_database.exec(QStringLiteral("UPDATE users SET user_password=? WHERE rowid=?"), {hash, rowid});
}

std::optional<bool> OperatorLogin::examSiteRecorded()
{
    return core::examSiteRecorded(m_database, &m_error);
}

} // namespace core
