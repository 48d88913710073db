#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <optional>

namespace core::env {
class DataEnvironment;
class Recordset;
} // namespace core::env

namespace verification {

// The candidate list of the verification windows: the data environment's
// recordset rsComxzks, which the session choice and the screen's session box
// open, the screen steps through and the finder moves.
//
// It also carries the list's row-move reaction: after every move of the
// list (its opening included, synchronously inside the call that moved it)
// the position text is renewed and, while the list stands on a candidate,
// rsComphotorec is run again for that candidate, so that the photo records
// always belong to the candidate now current, newest first.
//
// One instance per data environment, made on first use and kept as long as
// the environment lives.
class CandidateList : public QObject {
    Q_OBJECT
public:
    static CandidateList& of(core::env::DataEnvironment& environment);

    core::env::DataEnvironment& environment() const { return m_environment; }
    core::env::Recordset& candidates() const;
    core::env::Recordset& photos() const;

    // Re-opens the list with every column of the candidates of the sessions,
    // ordered by exam number; with photographedOnly only candidates with at
    // least one photo record are taken. The first candidate is current.
    bool openSessions(const QStringList& sessions, bool photographedOnly, QString* error);
    // Opens the list again with the statement of its last opening and makes
    // the candidate with the exam number current (the first one when that
    // candidate is no longer in the list).
    bool reopen(const QString& stuNo, QString* error);

    // The code of every session, in table order.
    std::optional<QStringList> allSessions(QString* error) const;

    // Moves to the first candidate with the exam number or, when no number
    // is given, with the name; both are compared whole, as values. Without
    // a match the list returns to the row it stood on.
    enum class Search { NoInput, Found, NotFound };
    std::optional<Search> locate(const QString& stuNo, const QString& name, QString* error);

    // "记录：3/25" after the last move ("记录：0/0" for an empty list); empty
    // before the first.
    const QString& statusText() const { return m_statusText; }
    // Why the last move could not load the candidate's photo records; empty
    // when they were loaded or none were due. Cleared by taking it.
    QString takePhotoFailure();

signals:
    // Every move of the list, once the reaction has run.
    void moved();

private:
    explicit CandidateList(core::env::DataEnvironment& environment);
    void listMoved();
    bool openWith(const QString& sql, const QVariantList& params, QString* error);

    core::env::DataEnvironment& m_environment; // its parent
    QString m_sql;
    QVariantList m_params;
    QString m_statusText;
    QString m_photoFailure;
};

// Runs the photo records (rsComphotorec) afresh for the candidate of the
// list's current row, newest first; the failure's description, or empty
// when they were loaded.
QString reloadPhotoRecords(core::env::DataEnvironment& environment, const core::env::Recordset& list);

} // namespace verification
