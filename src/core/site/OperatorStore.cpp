/*
 * Reads and writes the operator rows of table users through the shared Database and returns result
 * structs that pair a status with the message text the dialogs show. Codes and names are trimmed
 * and checked before any SQL runs. save then does its row lookup, duplicate check and write inside
 * one transaction. Passwords are written only as PasswordHash digests, and list and find never
 * select the password column. The administrator test is a pure ASCII case fold, so it needs no
 * database, and remove uses it as well.
 */
#include "core/site/OperatorStore.h"

#include "core/db/Database.h"
#include "core/security/PasswordHash.h"

#include <iterator>

namespace core {

// These texts are shown as they stand; save, remove and changePassword append the database's error
// description to saveFailedText.
const QString OperatorStore::blankText = QStringLiteral("代码和用户名都不能为空！");
const QString OperatorStore::passwordsDifferText = QStringLiteral("上下密码不一致，请重新输入！");
const QString OperatorStore::savedText = QStringLiteral("数据保存成功！");
const QString OperatorStore::duplicateText = QStringLiteral("数据保存错误，用户代码已经存在！");
const QString OperatorStore::saveFailedText = QStringLiteral("数据保存错误！");
const QString OperatorStore::deleteQuestionText = QStringLiteral("您是否真的要删除这条数据?");
const QString OperatorStore::administratorText = QStringLiteral("系统管理员不允许被删除！");
const QString OperatorStore::newPasswordsDifferText = QStringLiteral("两次输入的新密码不一致，不能更新！");
const QString OperatorStore::passwordChangedText = QStringLiteral("更改密码成功！");
const QString OperatorStore::wrongOldPasswordText = QStringLiteral("更改密码失败，请检查原密码！");
const QString OperatorStore::noRightText = QStringLiteral("只有系统管理员才能管理操作员！");

namespace {
// Maps one row selected as user_no, user_name, user_manager, user_cheaker, user_normal, in that
// order; list and find select exactly these columns.
OperatorRow toOperator(const QVariantList& row)
{
    // A Null right counts as no right.
    return {row.value(0).toString(), row.value(1).toString(), row.value(2).toLongLong() != 0,
            row.value(3).toLongLong() != 0, row.value(4).toLongLong() != 0};
}
} // namespace

OperatorStore::OperatorStore(db::Database& database)
    : m_db(database)
{
}

bool OperatorStore::mayManageOperators(const QString& loginUserNo)
{
    // The right to manage operators rests on the code alone; the stored rights columns play no
    // part here.
    return isAdministratorCode(loginUserNo);
}

// "system" in any ASCII letter case. Only ASCII letters count: "ſystem"
// (long s) is another operator, as the database's NOCASE comparison has it
// too.
bool OperatorStore::isAdministratorCode(const QString& userNo)
{
    // std::size counts the terminating zero, so the length test compares with 6: "SYSTEM" passes
    // it, while "systems" (7) fails at once.
    static constexpr char16_t administrator[] = u"system";
    if (userNo.size() != qsizetype(std::size(administrator) - 1))
        return false;
    for (qsizetype i = 0; i < userNo.size(); ++i) {
        char16_t c = userNo.at(i).unicode();
        // Only A to Z fold to lower case: "SyStEm" becomes "system" and matches, while any other
        // character must already equal the lower-case letter.
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c - u'A' + u'a');
        if (c != administrator[i])
            return false;
    }
    return true;
}

std::optional<QList<OperatorRow>> OperatorStore::list()
{
    // A failed query gives nullopt, which the operator list reports with the database's lastError;
    // an empty table gives an empty list.
    const auto rows = m_db.query(
        QStringLiteral("SELECT user_no, user_name, user_manager, user_cheaker, user_normal FROM users ORDER BY rowid"));
    if (!rows)
        return std::nullopt;
    QList<OperatorRow> operators;
    for (const QVariantList& row : rows->values)
        operators.append(toOperator(row));
    return operators;
}

bool OperatorStore::find(const QString& userNo, std::optional<OperatorRow>* row)
{
    // Reset first so that a failing query never leaves an earlier result in *row.
    row->reset();
    const auto rows = m_db.query(
        QStringLiteral("SELECT user_no, user_name, user_manager, user_cheaker, user_normal FROM users WHERE user_no=?"),
        {userNo});
    if (!rows)
        return false;
    // Only the first row is used; no row leaves *row empty and still returns true.
    if (!rows->isEmpty())
        *row = toOperator(rows->values.first());
    return true;
}

std::optional<bool> OperatorStore::codeTaken(const QString& userNo, qint64 exceptRowid)
{
    // rowid<>? lets save skip the operator being changed; an invalid count means the query failed.
    const QVariant count =
        m_db.scalar(QStringLiteral("SELECT count(*) FROM users WHERE user_no=? AND rowid<>?"), {userNo, exceptRowid});
    if (!count.isValid())
        return std::nullopt;
    return count.toLongLong() > 0;
}

OperatorStore::SaveResult OperatorStore::save(const OperatorEdit& edit)
{
    // The trimmed values are the ones checked and stored, so " abc " is saved as "abc".
    const QString userNo = edit.userNo.trimmed();
    const QString userName = edit.userName.trimmed();
    if (userNo.isEmpty() || userName.isEmpty())
        return {SaveStatus::BlankCodeOrName, blankText, {}};
    // The boxes are compared untrimmed, though only the trimmed first one is hashed below.
    if (edit.password1 != edit.password2)
        return {SaveStatus::PasswordsDiffer, passwordsDifferText, {}};

    // Every database failure returns Failed with saveFailedText followed by the description.
    auto failed = [this](const QString& description) {
        return SaveResult{SaveStatus::Failed, saveFailedText + description, {}};
    };

    // The rowid lookup, the duplicate check and the write all run in this transaction; any return
    // before commit leaves it uncommitted.
    db::Transaction transaction(m_db);
    if (!transaction.active())
        return failed(m_db.lastError());

    const bool adding = edit.mode == OperatorEdit::Mode::Add;
    // Stays -1 in add mode, so codeTaken then excludes only rowid -1 from its count.
    qint64 rowid = -1;
    if (!adding) {
        // The row is found by the code as it was when the editor opened, because this save may
        // change the code itself.
        const QVariant found =
            m_db.scalar(QStringLiteral("SELECT rowid FROM users WHERE user_no=?"), {edit.originalUserNo});
        // An invalid value with an empty lastError means no row matched; the message then names
        // the original code.
        if (!found.isValid()) {
            const QString error = m_db.lastError();
            return failed(error.isEmpty() ? QStringLiteral("找不到用户代码为 %1 的操作员。").arg(edit.originalUserNo)
                                          : error);
        }
        rowid = found.toLongLong();
    }

    // Example: changing "ab" to "cd" is DuplicateCode only if a row other than the one found above
    // holds "cd"; keeping "ab" never collides with itself.
    const std::optional<bool> taken = codeTaken(userNo, rowid);
    if (!taken)
        return failed(m_db.lastError());
    if (*taken)
        return {SaveStatus::DuplicateCode, duplicateText, {}};

    // The editor never shows the stored password; both boxes left empty
    // keep it when changing an operator.
    const bool keepPassword = !adding && edit.password1.isEmpty() && edit.password2.isEmpty();
    // Stays empty when the password is kept; the keep branch below then leaves user_password out
    // of the UPDATE.
    QString hash;
    if (!keepPassword) {
        // A new password is hashed trimmed, as in changePassword; add mode hashes even when both
        // boxes are empty.
        hash = PasswordHash::make(edit.password1.trimmed());
        if (hash.isEmpty())
            return failed(QStringLiteral("无法生成密码摘要。"));
    }

    // Rights are stored as 1 or 0 and appended in the column order the statements below expect.
    const QVariantList rights{edit.manager ? 1 : 0, edit.cheaker ? 1 : 0, edit.normal ? 1 : 0};
    bool written = false;
    if (adding) {
        written = m_db.exec(QStringLiteral("INSERT INTO users(user_no, user_name, user_password, user_manager, "
                                           "user_cheaker, user_normal) VALUES(?,?,?,?,?,?)"),
                            QVariantList{userNo, userName, hash} + rights);
    } else if (keepPassword) {
        written = m_db.exec(QStringLiteral("UPDATE users SET user_no=?, user_name=?, user_manager=?, user_cheaker=?, "
                                           "user_normal=? WHERE rowid=?"),
                            QVariantList{userNo, userName} + rights + QVariantList{rowid});
    } else {
        written = m_db.exec(QStringLiteral("UPDATE users SET user_no=?, user_name=?, user_password=?, user_manager=?, "
                                           "user_cheaker=?, user_normal=? WHERE rowid=?"),
                            QVariantList{userNo, userName, hash} + rights + QVariantList{rowid});
    }
    // commit runs only when the write succeeded; either failure reports lastError.
    if (!written || !transaction.commit())
        return failed(m_db.lastError());
    // passwordSet is true for every add and for a change with a new password; the editor uses it
    // to decide about the initial administrator password.
    return {SaveStatus::Saved, savedText, userNo, !keepPassword};
}

OperatorStore::DeleteResult OperatorStore::remove(const QString& userNo)
{
    // Checked before any SQL, so "SYSTEM" is refused without touching the table.
    if (isAdministratorCode(userNo))
        return {DeleteStatus::Administrator, administratorText};
    // A code that matches no row still succeeds and returns the default Deleted result with an
    // empty message.
    if (!m_db.exec(QStringLiteral("DELETE FROM users WHERE user_no=?"), {userNo}))
        return {DeleteStatus::Failed, saveFailedText + m_db.lastError()};
    return {};
}

OperatorStore::PasswordResult OperatorStore::changePassword(const QString& loginUserNo, const QString& oldPassword,
                                                            const QString& newPassword, const QString& confirmation)
{
    // Compared untrimmed, before any database access.
    if (newPassword != confirmation)
        return {PasswordStatus::NewPasswordsDiffer, newPasswordsDifferText};

    // rowid is read with the hash so the update below targets the same row.
    const auto rows =
        m_db.query(QStringLiteral("SELECT rowid, user_password FROM users WHERE user_no=?"), {loginUserNo});
    if (!rows)
        return {PasswordStatus::Failed, saveFailedText + m_db.lastError()};
    // A missing operator row reads as a wrong old password.
    if (rows->isEmpty() || !PasswordHash::verify(oldPassword, rows->values.first().value(1).toString()))
        return {PasswordStatus::WrongOldPassword, wrongOldPasswordText};

    // Only the new password is trimmed; the old one goes to verify exactly as typed.
    const QString hash = PasswordHash::make(newPassword.trimmed());
    if (hash.isEmpty())
        return {PasswordStatus::Failed, saveFailedText + QStringLiteral("无法生成密码摘要。")};
    if (!m_db.exec(QStringLiteral("UPDATE users SET user_password=? WHERE rowid=?"),
                   {hash, rows->values.first().value(0)}))
        return {PasswordStatus::Failed, saveFailedText + m_db.lastError()};
    // Any count of changed rows other than one, such as zero when the row vanished after being
    // read, reports a wrong old password.
    if (m_db.changes() != 1)
        return {PasswordStatus::WrongOldPassword, wrongOldPasswordText};
    return {PasswordStatus::Changed, passwordChangedText};
}

} // namespace core
