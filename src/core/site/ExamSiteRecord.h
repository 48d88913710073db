#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace core::db {
class Database;
}

namespace core {

// One row of `exam` or `ExamArea` as the forms list it.
struct CodedItem {
    QString code;
    QString name;

    // "[code]name", the text of a list item.
    QString listText() const;
};

// The rows of a code table in stored order and the index of the current
// one: the last row marked 1, else the first; -1 when the table is empty.
struct CodedList {
    QList<CodedItem> items;
    int current = -1;
};

// The exams (exm_status marks the current one) and the exam areas (enabled
// marks it). nullopt, with the database's text in *error, when the table
// cannot be read: a failed read is never an empty list.
std::optional<CodedList> readExams(db::Database& database, QString* error);
std::optional<CodedList> readExamAreas(db::Database& database, QString* error);

// Whether this computer's exam-site record exists (table `unit` has a row);
// nullopt with *error when the database fails.
std::optional<bool> examSiteRecorded(db::Database& database, QString* error);

// The exam-site record of this computer: the first `unit` row, as texts
// typed into the form.
struct ExamSiteValues {
    QString unitNo;
    QString unitName;
    QString computerNo;
    QString defaultSim = QStringLiteral("60");
};

// What the exam-site form shows when it opens.
struct ExamSiteView {
    QList<CodedItem> exams;
    int currentExam = -1; // index into exams; -1 when the list is empty
    QList<CodedItem> areas;
    int currentArea = -1;
    bool hasUnitRow = false;
    ExamSiteValues values;
};

// What the operator chose. No code means the list had nothing to choose
// from, and that table is left as it is.
struct ExamSiteChoice {
    std::optional<QString> examCode;
    std::optional<QString> areaCode;
    ExamSiteValues values;
};

struct ExamSiteSaveResult {
    enum class Status {
        Saved,
        // Input refused before anything was written.
        Refused,
        // Some steps failed; what the others wrote stays stored.
        Failed,
        // The site code was kept because candidates are filed under it; the
        // other steps and fields were stored.
        SiteCodeKept,
    };
    Status status = Status::Saved;
    QString message; // the text to show; empty when saved

    bool saved() const { return status == Status::Saved; }
};

// Reads and writes the exam-site record, the current exam and the current
// exam area.
class ExamSiteRecord {
public:
    explicit ExamSiteRecord(db::Database& database);

    // The lists with the current row of each selected: the last row marked 1,
    // else the first row. nullopt with *error when a table cannot be read.
    std::optional<ExamSiteView> load(QString* error);

    // Marks the chosen area, then the chosen exam, then writes the record
    // (adding the row at first start). Every step is tried; the result
    // reports the last failure. Codes that cannot name files are refused
    // before any step. While `student` holds candidates the stored site code
    // stays as it is (they and their sessions are filed under it).
    ExamSiteSaveResult save(const ExamSiteChoice& choice);

    // True while table `unit` has no row: the program has not been set up.
    // nullopt with *error when the database fails.
    std::optional<bool> isEmpty(QString* error = nullptr);

    static const QString saveFailedText; // "数据保存错误！"
    static const QString unsafeUnitNoText;
    static const QString unsafeComputerNoText;
    static const QString siteCodeKeptText; // "考生数据已经存在，不能修改考点代码！"

private:
    // Marks the row of code 1 and every other row 0; empty on success,
    // else the failure's description.
    QString markCurrent(const QString& table, const QString& codeColumn, const QString& flagColumn,
                        const QString& code);
    // Empty on success, else the failure's description; *codeKept tells
    // that the site code was left as stored.
    QString writeUnitRow(const ExamSiteValues& values, bool* codeKept);

    db::Database& m_db;
};

} // namespace core
