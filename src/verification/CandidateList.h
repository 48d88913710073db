#pragma once

#include "verification/PhotoFollowingList.h"

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <optional>

namespace verification {

// The candidate list of the verification windows: the data environment's
// recordset rsComxzks, which the session choice and the screen's session box
// open, the screen steps through and the finder moves. Its photo records
// follow it, and every move renews its position text first.
class CandidateList : public PhotoFollowingList {
    Q_OBJECT
public:
    static CandidateList& of(core::env::DataEnvironment& environment);

    core::env::Recordset& candidates() const;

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

private:
    friend class PhotoFollowingList;
    explicit CandidateList(core::env::DataEnvironment& environment);
    void positionChanged() override;
    bool openWith(const QString& sql, const QVariantList& params, QString* error);

    QString m_sql;
    QVariantList m_params;
    QString m_statusText;
};

} // namespace verification
