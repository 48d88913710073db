#pragma once

#include "core/db/Database.h"
#include "exchange/CleanupJournal.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace core {
struct ProgramContext;
}

namespace exchange {

// What one cleanup did.
struct CleanupOutcome {
    // Sessions removed, rows and files.
    QStringList cleaned;
    // Sessions whose code cannot name a folder: left whole, rows and files.
    QStringList refused;
    // Files and folders whose rows are gone but which could not be removed.
    QStringList filesLeft;
    // The database failure that stopped the run (the session it hit keeps
    // its rows and files, later ones are not touched); empty when none.
    QString error;
};

// Removes whole sessions from this exam computer: for each one its class
// row, its candidates with their photo records and verdict-log rows, their
// registration photo files and the session's on-site photo folder. The
// candidates' ID-card photos stay.
//
// The rows of a session go in one transaction; its files are removed after
// the commit. A registration photo that a candidate of another session still
// names stays, and a stored name that fails the path check names no file.
// What the files are goes to a journal (data/cleanup.journal) before the
// commit: a cleanup cut short between its commit and the end of its removals
// is finished by finishInterrupted, which start-up and every cleanup run.
class SessionCleanup {
public:
    explicit SessionCleanup(core::ProgramContext& context);

    // Every session code, in code order; nullopt on failure (lastError()).
    std::optional<QStringList> sessions();
    QString lastError() const { return m_error; }

    // Finishes an interrupted cleanup first; its error (the journal then
    // stays for the next try) stops the run.
    CleanupOutcome clean(const QStringList& sessionCodes);

    // Removes the files of a cleanup that was cut short after its commit
    // (cleaned names its session); nothing when none was. A journal whose
    // session is still in the database was never committed and is dropped
    // with nothing removed; so is a damaged one, with its failure in error.
    CleanupOutcome finishInterrupted();

    // Test seam: called right after a session's commit; true stops the run
    // there, as a crash would, with the session's files left.
    void setStopAfterCommit(std::function<bool(const QString& clsNo)> stop) { m_stopAfterCommit = std::move(stop); }

    // The list item of a session, "第" + cls_no + "场", and back.
    static QString itemText(const QString& clsNo);
    static QString sessionOfItem(const QString& itemText);

    static QString confirmText();  // "真的要删除所选择的场次吗?"
    static QString finishedText(); // "清除完毕！"
    // "场次" + clsNo + "的代码无效，未清除！"
    static QString refusedText(const QString& clsNo);
    // The files and folders that stayed, one a line.
    static QString filesLeftText(const QStringList& paths);

private:
    // False, with *error, when the database fails.
    bool cleanSession(const QString& clsNo, QStringList* filesLeft, QString* error);
    void removeFiles(const CleanupJournal::Entry& entry, const core::db::Rows& kept, QStringList* filesLeft);
    CleanupJournal journal() const;
    static QString keptPhotosQuery();

    core::ProgramContext& m_context;
    QString m_error;
    std::function<bool(const QString&)> m_stopAfterCommit;
};

} // namespace exchange
