/*
 * Defines every table of the main database and the package template in one list, and derives the
 * CREATE statements for either from it. Each column carries a Place that columnsOf filters on, and
 * each table an inPackage flag that createStatements filters on, so the two schemas differ only
 * through those marks and one skipped index. lateColumns names columns that older files lack,
 * together with statements that fill existing rows. The indexStatements come after the tables
 * because their indexes need the tables to exist.
 */
#include "core/schema/Schema.h"

namespace core::schema {

namespace {
// Shared column declarations; kDate is the same TEXT as kText and kSingle is REAL, so the
// constant's name records the meaning, not a different storage.
const QString kText = QStringLiteral("TEXT");
// Columns compared against keys and names use NOCASE, so lookups on them ignore letter case.
const QString kKeyText = QStringLiteral("TEXT COLLATE NOCASE");
const QString kInteger = QStringLiteral("INTEGER");
// Yes/no columns can never be Null: an omitted value is stored as 0 and an explicit Null is
// refused.
const QString kYesNo = QStringLiteral("INTEGER NOT NULL DEFAULT 0");
const QString kDate = QStringLiteral("TEXT");
const QString kSingle = QStringLiteral("REAL");
} // namespace

const QList<Table>& tables()
{
    // Built once on the first call and never changed, so the references returned here and the
    // pointers from findTable stay valid for the whole program.
    static const QList<Table> all = {
        {QStringLiteral("student"),
         {
             {QStringLiteral("stu_no"), kKeyText + QStringLiteral(" NOT NULL PRIMARY KEY")},
             {QStringLiteral("stu_sno"), kText},
             {QStringLiteral("stu_name"), kText},
             {QStringLiteral("stu_sex"), kText},
             {QStringLiteral("stu_id_no"), kKeyText},
             {QStringLiteral("unit_no"), kText},
             {QStringLiteral("unit_name"), kText},
             {QStringLiteral("exm_no"), kKeyText},
             {QStringLiteral("stu_status"), kInteger},
             {QStringLiteral("stu_enabled"), kYesNo},
             {QStringLiteral("stu_pic"), kKeyText},
             {QStringLiteral("stu_picdir"), kKeyText},
             {QStringLiteral("stu_login_time"), kDate},
             {QStringLiteral("stu_logout_time"), kDate},
             {QStringLiteral("cls_no"), kKeyText},
             {QStringLiteral("examunit_no"), kKeyText},
             {QStringLiteral("user_no"), kKeyText},
             {QStringLiteral("user_name"), kText},
             {QStringLiteral("stu_seat"), kInteger},
             {QStringLiteral("stu_tel"), kText},
             {QStringLiteral("stu_addr"), kText},
             {QStringLiteral("stu_post"), kText},
             {QStringLiteral("stu_email"), kText},
             {QStringLiteral("Exm_Subject"), QStringLiteral("TEXT DEFAULT ''")},
             {QStringLiteral("Test_Room"), QStringLiteral("TEXT DEFAULT ''")},
             {QStringLiteral("PhotoMark"), QStringLiteral("TEXT DEFAULT ''")},
             {QStringLiteral("Explain"), QStringLiteral("TEXT DEFAULT ''")},
             {QStringLiteral("upBMUpload"), QStringLiteral("TEXT DEFAULT '0'"), Place::MainOnly},
             {QStringLiteral("uploaded"), QStringLiteral("TEXT DEFAULT '0'"), Place::MainOnly},
             // The exam area current at export time.
             {QStringLiteral("exmareano"), kText, Place::PackageOnly},
         },
         {},
         true},
        {QStringLiteral("photo"),
         {
             {QStringLiteral("photo_id"), QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT")},
             {QStringLiteral("stu_no"), kKeyText},
             {QStringLiteral("photo_time"), kDate},
             {QStringLiteral("photo_name"), kKeyText},
             {QStringLiteral("clipX"), kSingle},
             {QStringLiteral("clipY"), kSingle},
             {QStringLiteral("stamp1"), kText},
             {QStringLiteral("stamp2"), kText},
             {QStringLiteral("Similarity"), QStringLiteral("INTEGER DEFAULT 0")},
             {QStringLiteral("Mark_Similarity"), QStringLiteral("TEXT DEFAULT ''")},
             // The exam current at export time.
             {QStringLiteral("exm_no"), kKeyText, Place::PackageOnly},
         },
         {},
         true},
        {QStringLiteral("status"),
         {
             {QStringLiteral("sta_id"), QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT")},
             {QStringLiteral("stu_no"), kKeyText},
             {QStringLiteral("stu_status"), kText},
             {QStringLiteral("stu_laststatus"), kText},
             {QStringLiteral("users_no"), kKeyText},
             {QStringLiteral("user_name"), kText},
             {QStringLiteral("sta_modi_time"), kDate},
             {QStringLiteral("stamp1"), kText},
             {QStringLiteral("stamp2"), kText},
         },
         {},
         true},
        {QStringLiteral("class"),
         {
             {QStringLiteral("cls_no"), kKeyText + QStringLiteral(" NOT NULL PRIMARY KEY")},
             {QStringLiteral("cls_name"), kText},
             {QStringLiteral("cls_enable"), kYesNo},
             {QStringLiteral("cls_start_time1"), kDate},
             {QStringLiteral("cls_end_time"), kDate},
             {QStringLiteral("cls_cmnt"), kText},
             {QStringLiteral("examunit_no"), kKeyText},
         },
         {},
         true},
        {QStringLiteral("unit"),
         {
             {QStringLiteral("examunit_no"), kKeyText},
             {QStringLiteral("examunit_name"), kText},
             {QStringLiteral("examunit_computer_no"), kKeyText},
             {QStringLiteral("unit_from"), kInteger, Place::MainOnly},
             {QStringLiteral("unit_to"), kInteger, Place::MainOnly},
             {QStringLiteral("class_from"), kInteger, Place::MainOnly},
             {QStringLiteral("class_to"), kInteger, Place::MainOnly},
             {QStringLiteral("seat_from"), kInteger, Place::MainOnly},
             {QStringLiteral("seat_to"), kInteger, Place::MainOnly},
             {QStringLiteral("DefaultSim"), QStringLiteral("INTEGER DEFAULT 60"), Place::MainOnly},
         },
         {},
         true},
        {QStringLiteral("exam"),
         {
             {QStringLiteral("exm_no"), kKeyText + QStringLiteral(" NOT NULL PRIMARY KEY")},
             {QStringLiteral("exm_name"), kText},
             {QStringLiteral("exm_status"), QStringLiteral("INTEGER NOT NULL DEFAULT 0")},
         },
         {},
         false},
        {QStringLiteral("ExamArea"),
         {
             {QStringLiteral("areano"), kKeyText + QStringLiteral(" NOT NULL PRIMARY KEY")},
             {QStringLiteral("areaname"), kText},
             {QStringLiteral("enabled"), QStringLiteral("INTEGER NOT NULL DEFAULT 0")},
         },
         {},
         false},
        {QStringLiteral("users"),
         {
             {QStringLiteral("user_no"), kKeyText + QStringLiteral(" NOT NULL PRIMARY KEY")},
             {QStringLiteral("user_name"), kText},
             {QStringLiteral("user_password"), kText},
             {QStringLiteral("user_manager"), kInteger},
             {QStringLiteral("user_cheaker"), kInteger},
             {QStringLiteral("user_normal"), kInteger},
         },
         {},
         false},
        {QStringLiteral("system"),
         {
             {QStringLiteral("photowidth"), kInteger},
             {QStringLiteral("photoheight"), kInteger},
         },
         {},
         true},
    };
    return all;
}

// Each entry names a table and column declared in tables(); DefaultSim, Similarity and Explain
// carry an UPDATE that sets every existing row to the column's declared default (60, 0 and ''),
// while the entries without statements leave existing rows as they are.
const QList<LateColumn>& lateColumns()
{
    // Existing rows of the first three keep Null (older files never filled
    // them); the others fill every existing row.
    static const QList<LateColumn> late = {
        {QStringLiteral("student"), QStringLiteral("Exm_Subject"), {}},
        {QStringLiteral("student"), QStringLiteral("PhotoMark"), {}},
        {QStringLiteral("student"), QStringLiteral("Test_Room"), {}},
        {QStringLiteral("unit"), QStringLiteral("DefaultSim"), {QStringLiteral("UPDATE unit SET DefaultSim=60")}},
        {QStringLiteral("photo"), QStringLiteral("Similarity"), {QStringLiteral("UPDATE photo SET Similarity=0")}},
        {QStringLiteral("photo"), QStringLiteral("Mark_Similarity"), {}},
        {QStringLiteral("student"), QStringLiteral("Explain"), {QStringLiteral("UPDATE student SET Explain=''")}},
    };
    return late;
}

const QStringList& indexStatements()
{
    // IF NOT EXISTS lets these run again without failing. The unique index covers only rows with
    // cls_enable<>0; since those hold 1, a second enabled class breaks uniqueness and its write
    // fails, while any number of rows may hold 0.
    static const QStringList statements = {
        // At most one session is open for photographing.
        QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS class_one_enabled ON class(cls_enable) WHERE cls_enable<>0"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS student_cls_no ON student(cls_no)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS student_id_no ON student(stu_id_no)"),
        // The main window's head counts, read every second.
        QStringLiteral("CREATE INDEX IF NOT EXISTS student_status ON student(stu_status)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS photo_stu_no ON photo(stu_no)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS status_stu_no ON status(stu_no)"),
    };
    return statements;
}

// Keeps the Both columns and the side's own: the package drops MainOnly and the main database
// drops PackageOnly. Example: student has 27 Both, 2 MainOnly and 1 PackageOnly columns, so it
// gets 29 in the main database and 28 in the package; unit gets 10 and 3.
QList<Column> columnsOf(const Table& table, bool packageTemplate)
{
    QList<Column> columns;
    // Only the other side's place is skipped; Both never equals it.
    const Place skipped = packageTemplate ? Place::MainOnly : Place::PackageOnly;
    for (const Column& column : table.columns) {
        if (column.place != skipped)
            columns.append(column);
    }
    return columns;
}

// Matches names ignoring case, so "examarea" finds the ExamArea table; the pointer points into the
// static list of tables().
const Table* findTable(const QString& name)
{
    for (const Table& table : tables()) {
        if (table.name.compare(name, Qt::CaseInsensitive) == 0)
            return &table;
    }
    return nullptr;
}

// Builds one CREATE TABLE with double-quoted names and the columns in declared order, then any
// constraints. Example: exam in the main database gives CREATE TABLE "exam" ("exm_no" TEXT COLLATE
// NOCASE NOT NULL PRIMARY KEY, "exm_name" TEXT, "exm_status" INTEGER NOT NULL DEFAULT 0).
QString createTableStatement(const Table& table, bool packageTemplate)
{
    QStringList parts;
    for (const Column& column : columnsOf(table, packageTemplate))
        parts.append(QStringLiteral("\"%1\" %2").arg(column.name, column.declaration));
    // The constraints string joins as one more comma-separated part; an empty one adds nothing, so
    // no trailing comma appears.
    if (!table.constraints.isEmpty())
        parts.append(table.constraints);
    return QStringLiteral("CREATE TABLE \"%1\" (%2)").arg(table.name, parts.join(QStringLiteral(", ")));
}

// Tables come first, in the order of tables(), then indexes, since each index needs its table. The
// main database gets 9 tables and 6 indexes, 15 statements; the package gets the 6 tables marked
// inPackage and 5 indexes, 11 statements.
QStringList createStatements(bool packageTemplate)
{
    QStringList statements;
    for (const Table& table : tables()) {
        // exam, ExamArea and users stay out of the package.
        if (!packageTemplate || table.inPackage)
            statements.append(createTableStatement(table, packageTemplate));
    }
    for (const QString& index : indexStatements()) {
        // The index is recognised by its name in the statement text, so this name must stay in
        // step with indexStatements or the index would reach the package.
        if (packageTemplate && index.contains(QStringLiteral("class_one_enabled")))
            continue; // a package carries the sessions of another computer as they were
        statements.append(index);
    }
    return statements;
}

} // namespace core::schema
