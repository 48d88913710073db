#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace exchange {

// The columns the package carries from the main database, table by table;
// the export writes them and the merge takes them over (class: the first
// three only).
inline const QStringList kPackageStudentColumns = {
    QStringLiteral("stu_sno"),         QStringLiteral("stu_no"),      QStringLiteral("stu_name"),
    QStringLiteral("stu_sex"),         QStringLiteral("stu_id_no"),   QStringLiteral("stu_pic"),
    QStringLiteral("stu_picdir"),      QStringLiteral("unit_no"),     QStringLiteral("unit_name"),
    QStringLiteral("stu_status"),      QStringLiteral("stu_enabled"), QStringLiteral("stu_login_time"),
    QStringLiteral("stu_logout_time"), QStringLiteral("cls_no"),      QStringLiteral("examunit_no"),
    QStringLiteral("user_no"),         QStringLiteral("user_name"),   QStringLiteral("stu_seat"),
    QStringLiteral("stu_tel"),         QStringLiteral("stu_addr"),    QStringLiteral("stu_post"),
    QStringLiteral("stu_email"),       QStringLiteral("Exm_Subject"), QStringLiteral("PhotoMark"),
    QStringLiteral("Test_Room"),       QStringLiteral("Explain"),
};
inline const QStringList kPackageClassColumns = {
    QStringLiteral("cls_no"),          QStringLiteral("cls_name"),     QStringLiteral("examunit_no"),
    QStringLiteral("cls_start_time1"), QStringLiteral("cls_end_time"), QStringLiteral("cls_enable"),
    QStringLiteral("cls_cmnt"),
};
inline const QStringList kPackagePhotoColumns = {
    QStringLiteral("stu_no"), QStringLiteral("photo_time"), QStringLiteral("photo_name"),
    QStringLiteral("clipX"),  QStringLiteral("clipY"),      QStringLiteral("stamp1"),
    QStringLiteral("stamp2"), QStringLiteral("Similarity"), QStringLiteral("Mark_Similarity"),
};
inline const QStringList kPackageStatusColumns = {
    QStringLiteral("stu_no"),   QStringLiteral("stu_status"), QStringLiteral("stu_laststatus"),
    QStringLiteral("users_no"), QStringLiteral("user_name"),  QStringLiteral("sta_modi_time"),
    QStringLiteral("stamp1"),   QStringLiteral("stamp2"),
};

// The tables of a package that the merge reads, in its order, with the
// columns it reads of each; the candidate tables are bounded by the number of
// candidates, the others by the number of rows.
struct MergedTable {
    QString name;
    QStringList columns;
    bool candidateTable;
};
inline const QList<MergedTable> kMergedTables = {
    {QStringLiteral("unit"),
     {QStringLiteral("examunit_no"), QStringLiteral("examunit_name"), QStringLiteral("examunit_computer_no")},
     true},
    {QStringLiteral("class"), kPackageClassColumns.mid(0, 3), true},
    {QStringLiteral("student"), kPackageStudentColumns, true},
    {QStringLiteral("photo"), kPackagePhotoColumns, false},
    {QStringLiteral("status"), kPackageStatusColumns, false},
};

// The largest value a package row may hold: a photo name or a verdict is a
// few dozen bytes.
inline constexpr int kMaxPackageValueBytes = 1024 * 1024;

// "[a],[b]" or, with an alias, "t.[a],t.[b]".
QString columnList(const QStringList& columns, const QString& alias = {});
// "INSERT INTO [table]([a],...) VALUES(?,...)".
QString insertStatement(const QString& table, const QStringList& columns);

} // namespace exchange
