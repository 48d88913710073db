/*
 * Writes the verification screen's edits to the candidate list's current row and to the status log
 * table, on the shared connection Conn1. save first writes the row's pending edits. It then opens
 * a transaction in which writeChange stamps the verdict, inserts the log row and updates the
 * candidate row. If that fails, the list is reopened on the candidate. Every failure goes through
 * fail, which fills the optional error text and returns false.
 */
#include "verification/VerdictStore.h"

#include "core/db/Database.h"
#include "core/environment/DataEnvironment.h"
#include "core/stamps/CEncrypt.h"
#include "core/stamps/RecordStamps.h"
#include "verification/CandidateList.h"

namespace verification {

namespace {

const QString kStuNo = QStringLiteral("stu_no");

// A null error pointer is allowed; the message is then dropped.
bool fail(QString* error, const QString& message)
{
    if (error)
        *error = message;
    return false;
}

} // namespace

const core::MonotonicTickSource VerdictStore::s_systemTicks;

VerdictStore::VerdictStore(CandidateList& list, const core::TickSource& ticks)
    : m_list(list)
    , m_ticks(ticks)
{
}

bool VerdictStore::saveNote(const QString& note, QString* error)
{
    core::env::Recordset& row = m_list.candidates();
    const QString stored = row.value(QStringLiteral("Explain")).toString();
    // setValue runs only for a changed note, but update runs either way.
    if (note != stored && !row.setValue(QStringLiteral("Explain"), note))
        return fail(error, row.lastError());
    return row.update() || fail(error, row.lastError());
}

bool VerdictStore::save(const VerdictChange& change, const core::StampConstants& constants, QString* error)
{
    core::env::Recordset& row = m_list.candidates();
    // Reading the key fails, with the recordset's reason, when there is no
    // current row.
    const QVariant key = row.value(kStuNo);
    if (!row.hasCurrentRow())
        return fail(error, row.lastError());
    // These pending edits are written before the transaction begins, so a later rollback does not
    // undo them.
    if (!row.update())
        return fail(error, row.lastError());
    const QString stuNo = key.toString();

    bool committed = false;
    QString failure;
    {
        // The inner scope ends the transaction before the reload below, so the list is read again
        // after the rollback.
        core::db::Database& db = m_list.environment().Conn1().database();
        if (!m_list.environment().Conn1().isOpen())
            return fail(error, core::env::Connection::closedObjectError());
        core::db::Transaction transaction(db);
        if (!transaction.active())
            return fail(error, db.lastError());
        // commit runs only after every write succeeded. If writeChange succeeded but commit
        // failed, failure is still empty, so the database's error is used instead.
        committed = writeChange(change, stuNo, constants, &failure) && transaction.commit();
        if (!committed && failure.isEmpty())
            failure = db.lastError();
    }
    if (committed)
        return true;
    // The transaction was rolled back, but the list's row may hold what was
    // written, or what was read before another program copy changed the row
    // (a conflict, which every later save would meet again): read the list
    // again so that it shows what is stored.
    QString reloadFailure;
    // A failed reload appends its reason on a new line after the save's own reason.
    if (!m_list.reopen(stuNo, &reloadFailure))
        failure += QLatin1Char('\n') + reloadFailure;
    return fail(error, failure);
}

bool VerdictStore::writeChange(const VerdictChange& change, const QString& stuNo, const core::StampConstants& constants,
                               QString* error)
{
    core::CEncrypt encrypt(constants);
    QString stampError;
    // The stamp is made from the candidate number, the new verdict and the tick source. If it
    // cannot be made, nothing is written.
    const auto stamp = core::StatusStamp::make(encrypt, stuNo, change.verdict, m_ticks, &stampError);
    if (!stamp)
        return fail(error, stampError);

    core::env::Connection& connection = m_list.environment().Conn1();
    // An unknown previous status goes into stu_laststatus as Null; a known one goes in as decimal
    // text, so 1 becomes "1".
    const QVariant lastStatus = change.lastStatus ? QVariant(QString::number(*change.lastStatus)) : QVariant();
    if (!connection.execute(
            QStringLiteral("INSERT INTO status(stu_no, stu_status, stu_laststatus, users_no, user_name, "
                           "sta_modi_time, stamp1, stamp2) VALUES(?,?,?,?,?,?,?,?)"),
            {stuNo, QString::number(change.verdict), lastStatus, change.userNo, change.userName, change.time,
             stamp->stamp1, stamp->stamp2}))
        return fail(error, connection.lastError());

    core::env::Recordset& row = m_list.candidates();
    // The chain stops at the first failure. cancelUpdate then drops the partial edits, so the row
    // keeps no half-written verdict.
    const bool written = row.setValue(QStringLiteral("stu_status"), change.verdict)
        && row.setValue(QStringLiteral("user_no"), change.userNo)
        && row.setValue(QStringLiteral("user_name"), change.userName) && row.update();
    if (!written) {
        fail(error, row.lastError());
        row.cancelUpdate();
    }
    return written;
}

bool openVerdictHistory(core::env::DataEnvironment& environment, const QString& stuNo, QString* error)
{
    // The recordset is closed first, so Comrdjl runs the history query afresh for this candidate.
    environment.rsComrdjl().close();
    if (environment.Comrdjl(stuNo))
        return true;
    return fail(error, environment.Commands().item(QStringLiteral("Comrdjl"))->lastError());
}

} // namespace verification
