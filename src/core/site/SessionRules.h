#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace core::db {
class Database;
}

namespace core {

// One line of the session list.
struct SessionRow {
    QString clsNo;
    QString clsName;
    bool enabled = false;
    qint64 candidates = 0; // sumnum
};

// Opens and closes sessions for photographing. At most one session is open
// at a time; the database guards the same rule with a unique index.
class SessionRules {
public:
    enum class Outcome {
        Changed,
        // Another session (or this one) is open already: nothing changed.
        Refused,
        // No session given (the list has no current row): nothing to do.
        Nothing,
        Failed,
    };

    explicit SessionRules(db::Database& database);

    // Sessions with candidates, and any open session even when its
    // candidates are gone (so it can still be closed), ordered by code.
    std::optional<QList<SessionRow>> sessions();

    // Opens clsNo unless any session is open, whichever it is.
    Outcome allow(const QString& clsNo);
    // Closes clsNo without any check.
    Outcome forbid(const QString& clsNo);
    // Closes clsNo when shown as open; otherwise opens it unless another
    // session is open.
    Outcome toggle(const QString& clsNo, bool shownEnabled);

    // The failure's description after Failed.
    QString lastError() const { return m_error; }

    static const QString oneSessionText; // "只能允许一个场次进行摄像，请关闭开启的摄像场次。"

private:
    // Counts open sessions other than exceptClsNo (all when it is empty);
    // -1 on failure.
    qint64 openSessionsOtherThan(const QString& exceptClsNo);
    Outcome setEnabled(const QString& clsNo, bool enabled);

    db::Database& m_db;
    QString m_error;
};

} // namespace core
