#pragma once

#include "core/environment/Command.h"
#include "core/environment/Connection.h"
#include "core/environment/Recordset.h"

#include <QObject>
#include <QString>

namespace core::db {
class Database;
}

namespace core::env {

// The data environment: the shared connection Conn1() and the six
// named commands the verification and result windows run, each with its
// own recordset "rs" + command name. Bound controls name a command as their
// data member; member names are matched without regard to case.
//
// One instance for the run, over the start-up context's database, which
// must outlive it.
class DataEnvironment : public QObject {
    Q_OBJECT
public:
    explicit DataEnvironment(db::Database& database, QObject* parent = nullptr);
    ~DataEnvironment() override;

    Connection& Conn1() { return m_connection; }
    CommandCollection& Commands() { return m_commands; }
    // The recordset of the command named as a data member, or nullptr.
    Recordset* member(const QString& dataMember) const;

    // The named commands, run with their parameters in command order.
    bool Comphotorec(const QString& stuNo);
    bool Comxzks(const QString& clsNo);
    bool Comxzrdcc();
    bool Comrdjl(const QString& stuNo);
    bool Comxxcx();
    bool Comstucc(const QString& likePattern);

    Recordset& rsComphotorec() { return *m_rsComphotorec; }
    Recordset& rsComxzks() { return *m_rsComxzks; }
    Recordset& rsComxzrdcc() { return *m_rsComxzrdcc; }
    Recordset& rsComrdjl() { return *m_rsComrdjl; }
    Recordset& rsComxxcx() { return *m_rsComxxcx; }
    Recordset& rsComstucc() { return *m_rsComstucc; }

    // The verdict label of a status column as the result lists show it:
    // 0 "正常", 1 "缺考", 2 "替考", 3 "疑似", anything else empty.
    static QString statusLabelExpression(const QString& column);

private:
    Recordset* addCommand(const QString& name, const QString& text, int parameterCount, CursorSettings cursor);
    bool run(const QString& name, const QVariantList& arguments = {});

    Connection m_connection;
    CommandCollection m_commands;
    Recordset* m_rsComphotorec = nullptr;
    Recordset* m_rsComxzks = nullptr;
    Recordset* m_rsComxzrdcc = nullptr;
    Recordset* m_rsComrdjl = nullptr;
    Recordset* m_rsComxxcx = nullptr;
    Recordset* m_rsComstucc = nullptr;
};

} // namespace core::env
