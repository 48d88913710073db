#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace core::db {
class Database;
}

namespace core {

// One operator as the list and the editor show it. The password never
// leaves the store.
struct OperatorRow {
    QString userNo;
    QString userName;
    bool manager = false; // 管理权
    bool cheaker = false; // 审核权
    bool normal = false;  // 操作权
};

// What the editor hands over on save.
struct OperatorEdit {
    enum class Mode { Add, Change };
    Mode mode = Mode::Add;
    QString originalUserNo; // Change: the code as it was when the editor opened
    QString userNo;
    QString userName;
    QString password1;
    QString password2;
    bool manager = false;
    bool cheaker = false;
    bool normal = false;
};

// Operators of table `users`: listing, editing, deleting and the password
// change. Passwords are stored hashed (PasswordHash).
class OperatorStore {
public:
    enum class SaveStatus { Saved, BlankCodeOrName, PasswordsDiffer, DuplicateCode, Failed };
    struct SaveResult {
        SaveStatus status = SaveStatus::Saved;
        QString message;          // the text to show
        QString savedUserNo;      // the code as stored, when saved
        bool passwordSet = false; // saved with a new password
    };

    enum class DeleteStatus { Deleted, Administrator, Failed };
    struct DeleteResult {
        DeleteStatus status = DeleteStatus::Deleted;
        QString message;
    };

    enum class PasswordStatus { Changed, NewPasswordsDiffer, WrongOldPassword, Failed };
    struct PasswordResult {
        PasswordStatus status = PasswordStatus::Changed;
        QString message;
    };

    explicit OperatorStore(db::Database& database);

    // Only the administrator "system" (any ASCII letter case) manages
    // operators.
    static bool mayManageOperators(const QString& loginUserNo);
    // The built-in administrator's code, in any ASCII letter case.
    static bool isAdministratorCode(const QString& userNo);

    // All operators in the table's order.
    std::optional<QList<OperatorRow>> list();
    // The operator with this code (compared without regard to case) in
    // *row, which stays empty when there is none; false when the database
    // fails (its text in the database's lastError()).
    bool find(const QString& userNo, std::optional<OperatorRow>* row);

    // Checks, then adds or changes one row. Both password boxes left empty
    // in change mode keep the stored password.
    SaveResult save(const OperatorEdit& edit);

    // Refuses the administrator "system" in any letter case.
    DeleteResult remove(const QString& userNo);

    // Changes the logged-in operator's own password when the old one
    // matches. The new one is trimmed, as the login trims what is typed.
    PasswordResult changePassword(const QString& loginUserNo, const QString& oldPassword, const QString& newPassword,
                                  const QString& confirmation);

    static const QString blankText;           // "代码和用户名都不能为空！"
    static const QString passwordsDifferText; // "上下密码不一致，请重新输入！"
    static const QString savedText;           // "数据保存成功！"
    static const QString duplicateText;       // "数据保存错误，用户代码已经存在！"
    static const QString saveFailedText;      // "数据保存错误！"
    static const QString deleteQuestionText;  // "您是否真的要删除这条数据?"
    static const QString administratorText;   // "系统管理员不允许被删除！"
    static const QString newPasswordsDifferText;
    static const QString passwordChangedText;
    static const QString wrongOldPasswordText;
    static const QString noRightText;

private:
    // True when another row than exceptRowid carries userNo (letter case
    // ignored); nullopt on failure.
    std::optional<bool> codeTaken(const QString& userNo, qint64 exceptRowid);

    db::Database& m_db;
};

} // namespace core
