#pragma once

#include <QString>
#include <functional>

namespace core {
struct ProgramContext;
}

namespace exchange {

// Rewrites the main database into a compacted copy with the same key and
// puts the copy in its place, giving back the space of deleted rows.
//
// The shared connection (the data environment's Conn1) is closed for the
// work and opened again afterwards, whatever happened; the recordsets on it
// stay closed. The run refuses to start while any other connection, of this
// process or another, has the database open: it takes the database's lock
// exclusive first and holds it until the reopening.
//
// The copy (data/studb1.dat) is exported, checked, written to disk and
// renamed over the database in one step, so that every failure leaves the
// old database in place.
class DatabaseCompaction {
public:
    enum class Step { RemoveStale, Copy, Check, Replace };
    // Test seam: a non-empty text returned for a step fails that step with
    // it (Copy fails after the copy is written, Replace before the rename).
    using Fault = std::function<QString(Step)>;

    struct Outcome {
        bool ok = false;
        // Why it failed; empty after a success.
        QString error;
        // Why the shared connection could not be opened again; empty when
        // it is open.
        QString reopenError;
    };

    explicit DatabaseCompaction(core::ProgramContext& context);

    bool databaseExists() const;
    Outcome run();

    void setFault(Fault fault) { m_fault = std::move(fault); }

    static QString missingText();                      // " 数据库文件不存在！"
    static QString waitText();                         // "正在进行数据维护，请稍候……"
    static QString successText();                      // "数据库维护成功！"
    static QString failureText(const QString& reason); // "数据库维护失败！" + reason

private:
    bool compact(const QString& database, QString* error);
    bool copyInto(const QString& database, const QString& copy, QString* error);
    bool injected(Step step, QString* error) const;

    core::ProgramContext& m_context;
    Fault m_fault;
};

} // namespace exchange
