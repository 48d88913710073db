#pragma once

#include <QString>
#include <QStringList>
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
class SessionCleanup {
public:
    explicit SessionCleanup(core::ProgramContext& context);

    // Every session code, in code order; nullopt on failure (lastError()).
    std::optional<QStringList> sessions();
    QString lastError() const { return m_error; }

    CleanupOutcome clean(const QStringList& sessionCodes);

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

    core::ProgramContext& m_context;
    QString m_error;
};

} // namespace exchange
