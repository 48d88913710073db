/*
 * Reads and writes the exam-site setup: the exam and exam-area tables, each with one row flagged
 * current, and the single `unit` row with site code, name, computer number and similarity
 * threshold. load() turns the tables into lists with current indexes, plus the unit values. save()
 * checks the codes first. Then, in one transaction, it flags the chosen area and exam and writes
 * the unit row. Every step runs, and the last failure decides the result.
 */
#include "core/site/ExamSiteRecord.h"

#include "core/db/Database.h"
#include "core/paths/ProgramTree.h"

#include <QVariant>

namespace core {

const QString ExamSiteRecord::saveFailedText = QStringLiteral("数据保存错误！");
const QString ExamSiteRecord::unsafeUnitNoText =
    QStringLiteral("考点编码不能为空，也不能是 . 或 ..，不能含有 / \\ : 或控制字符！");
const QString ExamSiteRecord::unsafeComputerNoText =
    QStringLiteral("本摄像机号不能是 . 或 ..，不能含有 / \\ : 或控制字符！");
const QString ExamSiteRecord::siteCodeKeptText = QStringLiteral("考生数据已经存在，不能修改考点代码！");

// For code 01 and name East the item reads [01]East; neither part is trimmed or escaped.
QString CodedItem::listText() const
{
    return QStringLiteral("[") + code + QStringLiteral("]") + name;
}

namespace {

// Expects code, name and flag in columns 0 to 2; a database failure becomes nullopt, so callers
// never mistake it for an empty table.
std::optional<CodedList> readCodedTable(db::Database& db, const QString& sql, QString* error)
{
    const auto rows = db.query(sql);
    if (!rows) {
        if (error)
            *error = db.lastError();
        return std::nullopt;
    }
    CodedList list;
    for (const QVariantList& row : rows->values) {
        list.items.append({row.value(0).toString(), row.value(1).toString()});
        // Each row flagged exactly 1 overwrites current, so the last flagged row wins: flags 0,1,1
        // give current 2, and a flag of 2 counts as unmarked.
        if (row.value(2).toLongLong() == 1)
            list.current = int(list.items.size()) - 1;
    }
    // With no flagged row the first item becomes current; an empty table keeps -1.
    if (list.current < 0 && !list.items.isEmpty())
        list.current = 0;
    return list;
}

} // namespace

std::optional<CodedList> readExams(db::Database& database, QString* error)
{
    return readCodedTable(database, QStringLiteral("SELECT exm_no, exm_name, exm_status FROM exam ORDER BY rowid"),
                          error);
}

std::optional<CodedList> readExamAreas(db::Database& database, QString* error)
{
    return readCodedTable(database, QStringLiteral("SELECT areano, areaname, enabled FROM ExamArea ORDER BY rowid"),
                          error);
}

std::optional<bool> examSiteRecorded(db::Database& database, QString* error)
{
    const auto rows = database.query(QStringLiteral("SELECT 1 FROM unit LIMIT 1"));
    if (!rows) {
        if (error)
            *error = database.lastError();
        return std::nullopt;
    }
    return !rows->isEmpty();
}

ExamSiteRecord::ExamSiteRecord(db::Database& database)
    : m_db(database)
{
}

std::optional<ExamSiteView> ExamSiteRecord::load(QString* error)
{
    const std::optional<CodedList> exams = readExams(m_db, error);
    // Areas are read only after the exams were read, so *error holds the first failure and a
    // failed exam read also ends below.
    const std::optional<CodedList> areas = exams ? readExamAreas(m_db, error) : std::nullopt;
    if (!areas)
        return std::nullopt;
    ExamSiteView view;
    view.exams = exams->items;
    view.currentExam = exams->current;
    view.areas = areas->items;
    view.currentArea = areas->current;

    // Only the lowest-rowid row is shown, the same row writeUnitRow() updates.
    const auto unit = m_db.query(QStringLiteral(
        "SELECT examunit_no, examunit_name, examunit_computer_no, DefaultSim FROM unit ORDER BY rowid LIMIT 1"));
    if (!unit) {
        if (error)
            *error = m_db.lastError();
        return std::nullopt;
    }
    if (!unit->isEmpty()) {
        const QVariantList& row = unit->values.first();
        view.hasUnitRow = true;
        // A Null column shows as an empty box; a Null threshold keeps the default.
        view.values.unitNo = row.value(0).toString();
        view.values.unitName = row.value(1).toString();
        view.values.computerNo = row.value(2).toString();
        if (!row.value(3).isNull())
            view.values.defaultSim = row.value(3).toString();
    }
    return view;
}

std::optional<bool> ExamSiteRecord::isEmpty(QString* error)
{
    const std::optional<bool> recorded = examSiteRecorded(m_db, error);
    if (!recorded)
        return std::nullopt;
    return !*recorded;
}

ExamSiteSaveResult ExamSiteRecord::save(const ExamSiteChoice& choice)
{
    // Both codes end up in file names (photo names, the export package). The
    // computer number may stay empty here: the desk then refuses to take
    // photos until it is set.
    if (!ProgramTree::safeComponent(choice.values.unitNo))
        return {ExamSiteSaveResult::Status::Refused, unsafeUnitNoText};
    // The unit number is always checked, the computer number only when filled in.
    if (!choice.values.computerNo.isEmpty() && !ProgramTree::safeComponent(choice.values.computerNo))
        return {ExamSiteSaveResult::Status::Refused, unsafeComputerNoText};

    // One transaction so the steps cost one disk sync; it is committed even
    // when a step failed, because what the other steps wrote stays stored.
    db::Transaction transaction(m_db);
    // note keeps only the latest non-empty failure, so a later step's text replaces an earlier
    // one's.
    QString lastFailure;
    auto note = [&](const QString& failure) {
        if (!failure.isEmpty())
            lastFailure = failure;
    };

    if (choice.areaCode)
        note(markCurrent(QStringLiteral("ExamArea"), QStringLiteral("areano"), QStringLiteral("enabled"),
                         *choice.areaCode));
    if (choice.examCode)
        note(markCurrent(QStringLiteral("exam"), QStringLiteral("exm_no"), QStringLiteral("exm_status"),
                         *choice.examCode));
    bool codeKept = false;
    note(writeUnitRow(choice.values, &codeKept));

    // The commit is tried only while the transaction is still active; its failure becomes the last
    // failure.
    if (transaction.active() && !transaction.commit())
        note(m_db.lastError());

    if (lastFailure.isEmpty())
        return {};
    // SiteCodeKept only when the kept code was the final failure; if a later write or the commit
    // failed, that failure is shown as Failed instead.
    if (codeKept && lastFailure == siteCodeKeptText)
        return {ExamSiteSaveResult::Status::SiteCodeKept, siteCodeKeptText};
    return {ExamSiteSaveResult::Status::Failed, saveFailedText + lastFailure};
}

QString ExamSiteRecord::markCurrent(const QString& table, const QString& codeColumn, const QString& flagColumn,
                                    const QString& code)
{
    // One statement sets the flag to 1 on rows whose code matches and to 0 on all others; only the
    // code is bound, while the table and column names are put in brackets.
    if (!m_db.exec(QStringLiteral("UPDATE [%1] SET [%2]=iif([%3]=?,1,0)").arg(table, flagColumn, codeColumn), {code}))
        return m_db.lastError();
    const QVariant found =
        m_db.scalar(QStringLiteral("SELECT count(*) FROM [%1] WHERE [%2]=?").arg(table, codeColumn), {code});
    if (!found.isValid())
        return m_db.lastError();
    // A code that matches no row leaves every flag 0 after the update above, and that update stays
    // in the transaction; the failure names the code.
    if (found.toLongLong() == 0)
        return QStringLiteral("找不到代码为 %1 的记录。").arg(code);
    return {};
}

QString ExamSiteRecord::writeUnitRow(const ExamSiteValues& values, bool* codeKept)
{
    // A failed look-up is not "no row": that would add a second record.
    const auto rowid = m_db.query(QStringLiteral("SELECT rowid, examunit_no FROM unit ORDER BY rowid LIMIT 1"));
    if (!rowid)
        return m_db.lastError();
    qint64 row = 0;
    QString failure;
    QString unitNo = values.unitNo;
    if (!rowid->isEmpty()) {
        row = rowid->values.first().value(0).toLongLong();
        const QString storedNo = rowid->values.first().value(1).toString();
        // A changed code is kept as stored only while `student` has any row; with no candidates
        // the new code replaces the old one.
        if (storedNo != values.unitNo) {
            // The candidates, their photos and sessions are filed under the
            // stored code; a new code would leave them behind.
            const auto candidates = m_db.query(QStringLiteral("SELECT 1 FROM student LIMIT 1"));
            if (!candidates)
                return m_db.lastError();
            if (!candidates->isEmpty()) {
                unitNo = storedNo;
                failure = siteCodeKeptText;
                *codeKept = true;
            }
        }
    } else {
        // A first save adds a row with a Null code, then fills it through the same rowid update as
        // an existing row.
        if (!m_db.exec(QStringLiteral("INSERT INTO unit(examunit_no) VALUES(NULL)")))
            return m_db.lastError();
        row = m_db.lastInsertRowId();
    }

    // unitNo is the stored code when candidates exist, so the name and computer number still
    // change while the code stays.
    if (!m_db.exec(
            QStringLiteral("UPDATE unit SET examunit_no=?, examunit_name=?, examunit_computer_no=? WHERE rowid=?"),
            {unitNo, values.unitName, values.computerNo, row}))
        failure = m_db.lastError();

    // The threshold column takes whole numbers only; other text fails this
    // one assignment and leaves the rest stored.
    bool isNumber = false;
    // Surrounding spaces are dropped, so " 75 " stores 75, while "7.5" or an empty box fails; the
    // message quotes the typed text unchanged.
    const int threshold = values.defaultSim.trimmed().toInt(&isNumber);
    if (!isNumber)
        failure = QStringLiteral("默认相似度“%1”不是整数。").arg(values.defaultSim);
    else if (!m_db.exec(QStringLiteral("UPDATE unit SET DefaultSim=? WHERE rowid=?"), {threshold, row}))
        failure = m_db.lastError();
    // A threshold failure overwrites the code-kept text or an earlier update failure, so only one
    // reason comes back.
    return failure;
}

} // namespace core
