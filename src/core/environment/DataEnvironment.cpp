/*
 * Builds the six commands of the environment over one shared connection and runs them by name with
 * their parameter values. Each command is paired with a recordset named "rs" plus the command
 * name. The recordsets are Qt children of the environment and refer to its connection, which is
 * constructed first because it is declared before the commands. Only Comxzks is opened updatable,
 * keyed by stu_no, which its select list includes; the others only read.
 */
#include "core/environment/DataEnvironment.h"

namespace core::env {

QString DataEnvironment::statusLabelExpression(const QString& column)
{
    // Every %1 becomes the same column, so the nested iif tests one value: 2 fails the first test
    // and yields '替考', while null or 4 falls through to the empty string.
    return QStringLiteral("iif(%1=1,'缺考',iif(%1=2,'替考',iif(%1=3,'疑似',iif(%1=0,'正常',''))))").arg(column);
}

DataEnvironment::DataEnvironment(db::Database& database, QObject* parent)
    : QObject(parent)
    , m_connection(database)
{
    const CursorSettings readOnly = CursorSettings::readOnly();

    // Descending photo_id puts the latest photo of the student in the first row.
    m_rsComphotorec = addCommand(
        QStringLiteral("Comphotorec"),
        QStringLiteral("select photo_time,photo_name,clipX,clipY from photo where stu_no=?  order by photo_id desc"), 1,
        readOnly);

    // The verification screen writes the verdict, the note and the operator
    // through this one, row by row.
    m_rsComxzks = addCommand(
        QStringLiteral("Comxzks"),
        QStringLiteral("select stu_no,stu_name,stu_sex,stu_status,stu_pic,stu_picdir,user_no,user_name,stu_seat,"
                       "test_room,exm_subject,stu_id_no,Explain,cls_no  from student where  cls_no = ?  "),
        1, CursorSettings::optimistic(QStringLiteral("student"), QStringLiteral("stu_no")));

    // With no parameter, a run without arguments binds the empty kept value list, which matches
    // the count of zero.
    m_rsComxzrdcc = addCommand(QStringLiteral("Comxzrdcc"),
                               QStringLiteral("select cls_no,cls_name from class where cls_enable<>0 ORDER BY cls_no "),
                               0, readOnly);

    // In log order, so that the history reads as it happened.
    m_rsComrdjl =
        addCommand(QStringLiteral("Comrdjl"),
                   QStringLiteral("select  stu_no, %1 as [结果], %2 as [上次结果], users_no, user_name, sta_modi_time "
                                  "from status where stu_no=?  ORDER BY sta_id")
                       .arg(statusLabelExpression(QStringLiteral("stu_status")),
                            statusLabelExpression(QStringLiteral("stu_laststatus"))),
                   1, readOnly);

    // Replaced by the result search and the audit query before every run.
    m_rsComxxcx = addCommand(
        QStringLiteral("Comxxcx"),
        QStringLiteral("select stu_no,stu_name,stu_sex,cls_no,%1 as [结果],stu_status,stu_pic,stu_picdir,stu_id_no "
                       "from student ")
            .arg(statusLabelExpression(QStringLiteral("stu_status"))),
        0, readOnly);

    // The caller's pattern is bound as given, so any wildcard must already be part of it.
    m_rsComstucc = addCommand(QStringLiteral("Comstucc"),
                              QStringLiteral("select DISTINCT cls_no from student where cls_no like ?"), 1, readOnly);
}

DataEnvironment::~DataEnvironment() = default;

Recordset* DataEnvironment::addCommand(const QString& name, const QString& text, int parameterCount,
                                       CursorSettings cursor)
{
    // Parented to the environment, which therefore owns and deletes each recordset; the command
    // only keeps a reference to it.
    auto* recordset = new Recordset(QStringLiteral("rs") + name, m_connection, std::move(cursor), this);
    m_commands.add(std::make_unique<Command>(name, text, parameterCount, *recordset));
    return recordset;
}

Recordset* DataEnvironment::member(const QString& dataMember) const
{
    const Command* command = m_commands.item(dataMember);
    // Unknown names give nullptr, so a control bound to a misspelt member finds no recordset.
    return command ? &command->recordset() : nullptr;
}

bool DataEnvironment::run(const QString& name, const QVariantList& arguments)
{
    // An empty argument list makes the command bind its kept values; this is how Comxxcx runs the
    // text and values given to it by setCommandText.
    return m_commands.item(name)->execute(arguments);
}

bool DataEnvironment::Comphotorec(const QString& stuNo)
{
    return run(QStringLiteral("Comphotorec"), {stuNo});
}

bool DataEnvironment::Comxzks(const QString& clsNo)
{
    return run(QStringLiteral("Comxzks"), {clsNo});
}

bool DataEnvironment::Comxzrdcc()
{
    return run(QStringLiteral("Comxzrdcc"));
}

bool DataEnvironment::Comrdjl(const QString& stuNo)
{
    return run(QStringLiteral("Comrdjl"), {stuNo});
}

bool DataEnvironment::Comxxcx()
{
    return run(QStringLiteral("Comxxcx"));
}

bool DataEnvironment::Comstucc(const QString& likePattern)
{
    return run(QStringLiteral("Comstucc"), {likePattern});
}

} // namespace core::env
