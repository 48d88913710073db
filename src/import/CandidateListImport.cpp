/*
 * Imports this exam site's candidates from a list source into the student and class tables. run()
 * first calls select, count and confirm to open the source, find the site code and let the user
 * confirm how many rows match. It then rereads the list for the copy and, inside one transaction,
 * writes each session of the site into class and each selected row into student. Members carry
 * state between steps: the source, request, site code, counted rows, copy table and the failure
 * each step records into. An empty returned text means success; any other text is the message to
 * show.
 */
#include "import/CandidateListImport.h"

#include "core/db/Database.h"
#include "import/ImportView.h"

#include <algorithm>

namespace importer {

namespace {

using core::db::Database;
using core::db::Statement;

// List column names used for selection; the site and seat columns are also copied into student.
const QString kSeat = QStringLiteral("stu_seat");
const QString kSession = QStringLiteral("cls_no");
const QString kSite = QStringLiteral("unit_no2");
const QString kStuNo = QStringLiteral("stu_no");
const QString kTestRoom = QStringLiteral("Test_Room");

// Reads one list row by column name with the source's trimming rules.
class RowReader {
public:
    RowReader(const SourceTable& table, const SourceRules& rules)
        : m_table(table)
        , m_rules(rules)
    {
    }

    int column(const QString& name) const { return m_table.columnIndex(name); }

    // An index outside the row gives a null QVariant, which selection treats like Null. Strings
    // are trimmed only when the source's rules ask for it.
    QVariant value(const QVariantList& row, int column) const
    {
        if (column < 0 || column >= row.size())
            return {};
        const QVariant& v = row.at(column);
        if (m_rules.trimAllValues && v.typeId() == QMetaType::QString)
            return trimBlanks(v.toString());
        return v;
    }

    const SourceTable& table() const { return m_table; }

private:
    const SourceTable& m_table;
    const SourceRules& m_rules;
};

struct SelectionColumns {
    int seat = -1;
    int session = -1;
    int site = -1;
    int stuNo = -1;

    // Selection needs all four columns; a list missing any one fails both the count and the copy.
    bool complete() const { return seat >= 0 && session >= 0 && site >= 0 && stuNo >= 0; }
};

SelectionColumns selectionColumns(const RowReader& reader)
{
    return {reader.column(kSeat), reader.column(kSession), reader.column(kSite), reader.column(kStuNo)};
}

bool ofSite(const QVariant& value, const QString& siteCode)
{
    // Null never matches the site; any other value matches as text, ignoring case.
    return !value.isNull() && nullToEmpty(value).compare(siteCode, Qt::CaseInsensitive) == 0;
}

bool inRange(double value, double from, double to)
{
    return value >= from && value <= to;
}

bool seatInRange(const QVariant& value, const ImportRanges& ranges)
{
    if (value.isNull())
        return false;
    double seat = 0;
    if (value.typeId() == QMetaType::QString) {
        if (!isNumeric(value.toString()))
            return false;
        seat = numericValue(value.toString());
    } else {
        seat = value.toDouble();
    }
    return inRange(seat, ranges.seatFrom, ranges.seatTo);
}

bool sessionInRange(const QVariant& value, const ImportRanges& ranges, ValRules rules)
{
    // A value that val cannot turn into a number under the source's rules is out of range.
    const std::optional<double> number = val(value, rules);
    return number && inRange(*number, ranges.sessionFrom, ranges.sessionTo);
}

// The engine compares every row's seat with the bounds: a seat that is not a
// number fails the selection rather than leaving its row out of the count.
bool seatsAreNumbers(const RowReader& reader, int seatColumn)
{
    // Only string values are tested; values of any other type pass.
    for (const QVariantList& row : reader.table().rows) {
        const QVariant seat = reader.value(row, seatColumn);
        if (seat.typeId() == QMetaType::QString && !isNumeric(seat.toString()))
            return false;
    }
    return true;
}

// Rows of the site in both ranges, ordered by exam number (Null first).
QList<int> selectCandidates(const RowReader& reader, const SelectionColumns& columns, const QString& siteCode,
                            const ImportRanges& ranges, ValRules valRules)
{
    QList<int> selected;
    const auto& rows = reader.table().rows;
    for (int i = 0; i < rows.size(); ++i) {
        const QVariantList& row = rows.at(i);
        if (ofSite(reader.value(row, columns.site), siteCode) && seatInRange(reader.value(row, columns.seat), ranges)
            && sessionInRange(reader.value(row, columns.session), ranges, valRules))
            selected.append(i);
    }
    // The stable sort keeps list order among equal exam numbers. Null numbers sort before all
    // others and tie with each other. The rest compare as text without case, so "10" sorts before
    // "9".
    std::stable_sort(selected.begin(), selected.end(), [&](int a, int b) {
        const QVariant left = reader.value(rows.at(a), columns.stuNo);
        const QVariant right = reader.value(rows.at(b), columns.stuNo);
        if (left.isNull() || right.isNull())
            return left.isNull() && !right.isNull();
        return nullToEmpty(left).compare(nullToEmpty(right), Qt::CaseInsensitive) < 0;
    });
    return selected;
}

// The distinct session numbers of the site in the session range, as written
// in the list ("1" and "01" are two sessions).
QStringList selectSessions(const RowReader& reader, const SelectionColumns& columns, const QString& siteCode,
                           const ImportRanges& ranges, ValRules valRules)
{
    QStringList sessions;
    for (const QVariantList& row : reader.table().rows) {
        const QVariant session = reader.value(row, columns.session);
        if (!ofSite(reader.value(row, columns.site), siteCode) || !sessionInRange(session, ranges, valRules))
            continue;
        const QString text = nullToEmpty(session);
        // The list keeps the order in which sessions first appear.
        if (!sessions.contains(text, Qt::CaseInsensitive))
            sessions.append(text);
    }
    return sessions;
}

// Runs a prepared statement to its end with params; a failure is recorded.
bool execute(Database& db, Statement* statement, const QVariantList& params, ImportFailure& failure)
{
    // A statement that failed to prepare counts as a failure and records the database's last
    // error.
    const bool ok = statement && statement->run(params);
    if (!ok)
        failure.record(db.lastError());
    return ok;
}

// The rowid of the row a lookup finds; nullopt when none. *ok is false when
// the lookup itself failed.
std::optional<qint64> lookUp(Database& db, Statement* statement, const QVariant& key, ImportFailure& failure, bool* ok)
{
    std::optional<qint64> rowid;
    *ok = statement && statement->run({key}, [&](const Statement& row) {
        if (!rowid)
            rowid = row.value(0).toLongLong();
    });
    if (!*ok)
        failure.record(db.lastError());
    return rowid;
}

QVariant asText(const QVariant& value)
{
    // Null stays Null and is written as SQL NULL; any other value is written as its text.
    return value.isNull() ? QVariant() : QVariant(nullToEmpty(value));
}

// One list column copied into one candidate column.
struct CopiedColumn {
    QString target;
    QString source;
    int index = -1;
};

// The candidate columns a list fills, the list columns it lacks, and the
// statements that write a candidate: the copied columns first, then the
// fixed ones.
struct CandidateWriting {
    QList<CopiedColumn> copied;
    QStringList missing;
    QString insertSql;
    QString updateSql;
};

// Example: a list that has the subject column but no stu_sex gives missing = [stu_sex]. The INSERT
// then lists the other copied columns before the eight fixed ones, with one placeholder per
// column. The UPDATE sets the copied columns, then four fixed ones, and ends with WHERE rowid=?.
CandidateWriting candidateWriting(const RowReader& reader, const SourceRules& rules)
{
    CandidateWriting writing;
    const auto addCopied = [&](const QString& target, const QString& sourceName) {
        const int index = reader.column(sourceName);
        if (index < 0)
            writing.missing.append(sourceName);
        else
            writing.copied.append({target, sourceName, index});
    };
    // These columns are copied under their own names. stu_pic0 goes into stu_pic and the site
    // column into examunit_no.
    for (const char* name : {"stu_sno", "stu_no", "stu_name", "stu_sex", "stu_id_no", "unit_no", "unit_name"})
        addCopied(QString::fromLatin1(name), QString::fromLatin1(name));
    addCopied(QStringLiteral("stu_pic"), QStringLiteral("stu_pic0"));
    addCopied(QStringLiteral("stu_picdir"), QStringLiteral("stu_picdir"));
    addCopied(QStringLiteral("examunit_no"), kSite);
    addCopied(QStringLiteral("stu_seat"), kSeat);
    // The subject and test room columns are copied only when the list has them, so their absence
    // is never recorded as missing.
    if (fieldExists(rules.subjectColumn, reader.table().columns))
        addCopied(QStringLiteral("Exm_Subject"), rules.subjectColumn);
    if (fieldExists(kTestRoom, reader.table().columns))
        addCopied(kTestRoom, kTestRoom);

    QStringList insertColumns;
    QStringList updateSets;
    for (const CopiedColumn& column : writing.copied) {
        insertColumns.append(column.target);
        updateSets.append(column.target + QStringLiteral("=?"));
    }
    // candidates() appends the values of these eight fixed columns in this order; a change here
    // needs the same change there.
    insertColumns << QStringLiteral("exm_no") << QStringLiteral("stu_status") << QStringLiteral("stu_enabled")
                  << QStringLiteral("stu_login_time") << QStringLiteral("stu_logout_time") << QStringLiteral("cls_no")
                  << QStringLiteral("user_no") << QStringLiteral("user_name");
    // The update disables the candidate and clears its login times. Only cls_no and the rowid take
    // parameters.
    updateSets << QStringLiteral("stu_enabled=0") << QStringLiteral("stu_login_time=NULL")
               << QStringLiteral("stu_logout_time=NULL") << QStringLiteral("cls_no=?");
    writing.insertSql = QStringLiteral("INSERT INTO student (%1) VALUES (%2)")
                            .arg(insertColumns.join(u','), Database::placeholders(insertColumns.size()));
    writing.updateSql = QStringLiteral("UPDATE student SET %1 WHERE rowid=?").arg(updateSets.join(u','));
    return writing;
}

// The values of the copied columns of one list row.
QVariantList copiedValues(const RowReader& reader, const QVariantList& row, const QList<CopiedColumn>& copied,
                          const SourceRules& rules)
{
    // Columns whose list value is written as NullToEmpty text.
    static const QStringList emptyForNull = {QStringLiteral("stu_pic"), QStringLiteral("stu_picdir"),
                                             QStringLiteral("examunit_no"), QStringLiteral("stu_seat")};
    QVariantList values;
    values.reserve(copied.size());
    for (const CopiedColumn& column : copied) {
        const QVariant value = reader.value(row, column.index);
        // stu_picdir is tested first, so the trim rule applies to it even though it is also in
        // emptyForNull.
        if (column.target == u"stu_picdir")
            values.append(rules.trimPicDir ? trimBlanks(nullToEmpty(value)) : nullToEmpty(value));
        else if (emptyForNull.contains(column.target))
            values.append(nullToEmpty(value));
        else
            values.append(asText(value));
    }
    return values;
}

} // namespace

CandidateListImport::CandidateListImport(Database& database, ImportView& view)
    : m_db(database)
    , m_view(view)
{
}

QString CandidateListImport::run(RowSource& source, const ListImportRequest& request)
{
    // Each step returns a message or empty text; the first message stops the run before any
    // database write.
    QString result = select(source, request);
    if (result.isEmpty())
        result = count();
    if (result.isEmpty())
        result = confirm();
    if (!result.isEmpty())
        return result;

    m_view.showProgress(m_source->rules().sessionsPrompt);
    // From here on, the destructor closes the progress view on every return, errors included.
    struct ProgressCloser {
        ImportView& view;
        ~ProgressCloser() { view.closeProgress(); }
    } closer{m_view};

    // The list is read a second time, and it is these rows that are written; candidates() repeats
    // the selection on them.
    result = readCopy();
    if (!result.isEmpty())
        return result;

    // Everything the copy writes is rolled back unless the whole run
    // succeeds: an error leaves the database as it was.
    core::db::Transaction transaction(m_db);
    // A transaction that did not start ends the run before any session is written.
    if (!transaction.active())
        return QStringLiteral("考生数据导入错误：") + m_db.lastError();
    // sessions() only records failures; they are reported together with those of the candidate
    // writes.
    sessions();
    result = candidates();
    if (!result.isEmpty())
        return result;

    // The commit runs only when no step has recorded a failure; a failed commit is recorded and
    // reported like the rest.
    if (!m_failure.failed && !transaction.commit())
        m_failure.record(m_db.lastError());
    if (m_failure.failed)
        return QStringLiteral("考生数据导入错误：") + m_failure.description;
    m_view.appendLog(QStringLiteral("共导入%1名考生！\r\n").arg(m_imported));
    return {};
}

QString CandidateListImport::select(RowSource& source, const ListImportRequest& request)
{
    // Resets all run state, so one object can run several imports in turn.
    m_source = &source;
    m_request = request;
    m_failure = {};
    m_siteCode.clear();
    m_counted.clear();
    m_copyTable.reset();
    m_imported = 0;

    QString openError;
    // An open failure comes first; the database is checked only when the source opened.
    if (!source.open(&openError))
        m_failure.record(openError);
    else if (!m_db.isOpen())
        m_failure.record(QStringLiteral("数据库未打开"));
    if (m_failure.failed)
        return QStringLiteral("数据导入失败:") + m_failure.description;

    // The site code: the first unit row's, without blanks around it (only
    // blanks: a tab belongs to the code, as it does for the list engines).
    // A failed read fails the selection in the next step.
    const auto units = m_db.query(QStringLiteral("SELECT examunit_no FROM unit ORDER BY rowid LIMIT 1"));
    // With no unit row the run stops here. With a failed query it goes on to count(), which sees
    // the recorded failure.
    if (!units)
        m_failure.record(m_db.lastError());
    else if (units->isEmpty())
        return QStringLiteral("数据导入错误:找不到考点信息！");
    else
        m_siteCode = trimBlanks(nullToEmpty(units->values.first().first()));
    return {};
}

QString CandidateListImport::count()
{
    const SourceRules& rules = m_source->rules();
    QString readError;
    // readCopy does not reuse this table: it reads again with Read::Copy and checks the columns
    // again.
    const std::optional<SourceTable> countTable = m_source->read(RowSource::Read::Count, &readError);
    if (!countTable) {
        m_failure.record(readError);
    } else {
        const RowReader reader(*countTable, rules);
        const SelectionColumns columns = selectionColumns(reader);
        // Missing columns are checked before non-numeric seats. Any failure, the read's included,
        // is shown as the source's selection-failure text.
        if (!columns.complete())
            m_failure.record(QStringLiteral("数据源中缺少选择所需的字段"));
        else if (!seatsAreNumbers(reader, columns.seat))
            m_failure.record(QStringLiteral("数据源中的座位号不是数值"));
        else
            m_counted = selectCandidates(reader, columns, m_siteCode, m_request.ranges, rules.valRules);
    }
    if (m_failure.failed)
        return rules.selectionFailure;
    // No matching row ends the run with its own message, distinct from a failed selection.
    if (m_counted.isEmpty())
        return QStringLiteral("找不到符合条件的考生数据，请检查考点代码是否正确！");
    return {};
}

QString CandidateListImport::confirm()
{
    // The user sees the counted number; answering no ends the run before any write.
    if (!m_view.confirm(QStringLiteral("共找到%1名考生，是否继续导入考生？").arg(m_counted.size())))
        return QStringLiteral("导入过程终止！");
    return {};
}

QString CandidateListImport::readCopy()
{
    const SourceRules& rules = m_source->rules();
    QString readError;
    m_copyTable = m_source->read(RowSource::Read::Copy, &readError);
    if (!m_copyTable)
        return rules.selectionFailure;
    const RowReader reader(*m_copyTable, rules);
    const SelectionColumns columns = selectionColumns(reader);
    // The copy table is dropped when its columns fail, so later steps never run on it.
    if (!columns.complete() || !seatsAreNumbers(reader, columns.seat)) {
        m_copyTable.reset();
        return rules.selectionFailure;
    }
    return {};
}

void CandidateListImport::sessions()
{
    // Every session of the site in the session range, whatever the seats.
    const SourceRules& rules = m_source->rules();
    const RowReader reader(*m_copyTable, rules);
    const SelectionColumns columns = selectionColumns(reader);
    // The three statements are prepared once for all sessions. After a failed prepare, each use
    // records a failure.
    auto find = m_db.prepare(QStringLiteral("SELECT rowid FROM class WHERE cls_no=?"));
    auto insert = m_db.prepare(QStringLiteral("INSERT INTO class (cls_no, cls_name, examunit_no) VALUES (?,?,?)"));
    auto reset = m_db.prepare(QStringLiteral(
        "UPDATE class SET cls_name=?, examunit_no=?, cls_start_time1=NULL, cls_end_time=NULL, cls_enable=0, "
        "cls_cmnt='' WHERE rowid=?"));
    for (const QString& session : selectSessions(reader, columns, m_siteCode, m_request.ranges, rules.valRules)) {
        // The class key is the site code followed by the session text: site "A01" and session "3"
        // give "A013".
        const QString key = m_siteCode + session;
        bool ok = false;
        const std::optional<qint64> rowid = lookUp(m_db, find.get(), key, m_failure, &ok);
        // A failed lookup skips this session; its failure is already recorded, and the loop goes
        // on.
        if (!ok)
            continue;
        // An existing session is reset only when the request asks to overwrite; otherwise it stays
        // as it is.
        if (!rowid)
            execute(m_db, insert.get(), {key, session, m_siteCode}, m_failure);
        else if (m_request.overwrite)
            execute(m_db, reset.get(), {session, m_siteCode, *rowid}, m_failure);
    }
}

QString CandidateListImport::candidates()
{
    const SourceRules& rules = m_source->rules();
    const RowReader reader(*m_copyTable, rules);
    const SelectionColumns columns = selectionColumns(reader);

    // An empty selection returns a message, and the transaction is not committed.
    const QList<int> selected = selectCandidates(reader, columns, m_siteCode, m_request.ranges, rules.valRules);
    if (selected.isEmpty())
        return QStringLiteral("符合条件的考生未找到，请核对考点代码！");

    const CandidateWriting writing = candidateWriting(reader, rules);
    auto find = m_db.prepare(QStringLiteral("SELECT rowid FROM student WHERE stu_no=?"));
    auto insert = m_db.prepare(writing.insertSql);
    auto update = m_db.prepare(writing.updateSql);

    // count starts at the number selected and drops by one for each existing candidate left alone.
    // Rows whose lookup or write failed still count, but any recorded failure makes run() report
    // an error instead of the count.
    int count = static_cast<int>(selected.size());
    for (const int rowIndex : selected) {
        const QVariantList& row = m_copyTable->rows.at(rowIndex);
        const QVariant stuNo = reader.value(row, columns.stuNo);
        m_view.setProgress(QStringLiteral("正在导入考生") + nullToEmpty(stuNo));

        const QVariantList values = copiedValues(reader, row, writing.copied, rules);
        // The session key is built as in sessions(), so it matches the cls_no written to class for
        // this session.
        const QString sessionKey = m_siteCode + nullToEmpty(reader.value(row, columns.session));

        bool ok = false;
        const std::optional<qint64> rowid = lookUp(m_db, find.get(), asText(stuNo), m_failure, &ok);
        if (!ok)
            continue;
        // A column the list lacks fails the copy of every row that is written;
        // the row is stored with the others.
        const auto recordMissing = [&] {
            for (const QString& name : writing.missing)
                m_failure.record(QStringLiteral("数据源中没有字段%1").arg(name));
        };
        if (!rowid) {
            recordMissing();
            // Insert parameters: the copied values, then exm_no from the request, stu_status 1,
            // stu_enabled 0, Null login and logout times, the session key, and empty user number
            // and name.
            execute(
                m_db, insert.get(),
                values + QVariantList{m_request.examNo, 1, 0, QVariant(), QVariant(), sessionKey, QString(), QString()},
                m_failure);
        } else if (m_request.overwrite) {
            recordMissing();
            // Update parameters: the copied values, the session key for cls_no, then the rowid for
            // the WHERE clause.
            execute(m_db, update.get(), values + QVariantList{sessionKey, *rowid}, m_failure);
        } else {
            // An existing candidate is left alone without overwrite and is not counted as
            // imported.
            --count;
        }
    }
    m_imported = count;
    return {};
}

} // namespace importer
