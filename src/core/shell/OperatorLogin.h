#pragma once

#include <QString>
#include <QVariant>

#include <optional>

namespace core {

namespace db {
class Database;
}

// The three rights of an operator and the administrator's code.
struct OperatorRights {
    bool manager = false;       // user_manager
    bool checker = false;       // user_cheaker
    bool normal = false;        // user_normal
    bool administrator = false; // the code is the administrator's

    // Yes/no columns count as true when they hold a non-zero value; Null is false.
    static OperatorRights of(const QVariant& manager, const QVariant& checker, const QVariant& normal,
                             const QString& userNo);

    friend bool operator==(const OperatorRights&, const OperatorRights&) = default;
};

struct LoggedInOperator {
    QString userNo;   // as stored
    QString userName; // as stored
    OperatorRights rights;
};

// Identifies an operator against table users. The code is matched as typed
// (blanks included) without regard to letter case; the password is checked
// in code against the stored hash, trimmed and without regard to case. An
// unknown code takes as long as a known one with a wrong password, and a
// hash weaker than new ones is replaced at the operator's next login.
class OperatorLogin {
public:
    enum class Outcome { LoggedIn, Refused, Failed };

    explicit OperatorLogin(db::Database& database);

    Outcome login(const QString& userNo, const QString& password);

    // Valid after LoggedIn.
    const LoggedInOperator& loggedIn() const { return m_operator; }
    // The database's text after Failed.
    const QString& error() const { return m_error; }

    // Whether the exam-site record exists (table unit has a row); nullopt
    // with error() set when the database fails.
    std::optional<bool> examSiteRecorded();

private:
    // Stores a hash of the current strength for the row just logged in.
    void strengthenHash(const QVariant& rowid, const QString& password);

    db::Database& m_database;
    LoggedInOperator m_operator;
    QString m_error;
};

} // namespace core
