#include "core/shell/ui/Startup.h"

#include "core/paths/PrivateFiles.h"
#include "core/schema/SchemaUpgrade.h"
#include "core/shell/MessageBox.h"
#include "core/shell/ui/SharedDialogs.h"

#include <QDir>
#include <QFileInfo>

#include <sqlcipher/sqlite3.h>

namespace core {

namespace {

// The library's texts (English) of the failures an operator may meet when
// the main database opens, in the operator's words.
QString chineseCause(const QString& libraryText)
{
    static const struct {
        int code;
        const char* cause;
    } kCauses[] = {
        {SQLITE_NOTADB, "无法读取数据库文件：它不是本系统的数据库，或是用另一密码加密的。"},
        {SQLITE_CORRUPT, "数据库文件已损坏。"},
        {SQLITE_CANTOPEN, "无法打开数据库文件。"},
        {SQLITE_PERM, "没有访问数据库文件的权限。"},
        {SQLITE_READONLY, "数据库文件是只读的。"},
        {SQLITE_IOERR, "读写数据库文件时出错。"},
        {SQLITE_FULL, "磁盘已满。"},
        {SQLITE_LOCKED, "数据库文件被锁定。"},
    };
    for (const auto& known : kCauses) {
        if (libraryText == QString::fromUtf8(sqlite3_errstr(known.code)))
            return QString::fromUtf8(known.cause);
    }
    // Our own texts are Chinese already; another library text is kept for
    // the log only.
    for (const QChar c : libraryText) {
        if (c.unicode() >= 0x3000)
            return libraryText;
    }
    qWarning("main database: %s", qUtf8Printable(libraryText));
    return QStringLiteral("无法打开数据库文件。");
}

// The failure of the main database, told in Chinese with the file and the
// setting that may be wrong; never with the key.
QString databaseFailure(const ProgramTree& tree, const QString& libraryText)
{
    // A file another program keeps busy is no matter of the password.
    if (libraryText == QString::fromUtf8(sqlite3_errstr(SQLITE_BUSY)))
        return QStringLiteral("数据库文件正被其他程序使用，请关闭该程序后再启动本系统。\n\n数据库文件：%1")
            .arg(QDir::toNativeSeparators(tree.databaseFile()));
    return QStringLiteral("%1\n\n数据库文件：%2\n部署设置文件 %3 中的数据库密码可能不正确。")
        .arg(chineseCause(libraryText), QDir::toNativeSeparators(tree.databaseFile()),
             QDir::toNativeSeparators(QFileInfo(tree.settingsFile()).fileName()));
}

// A file opened with a wrong key is refused by the library. A file that holds
// no system database (an empty file, another database) opens with any key;
// without the operators' table it is refused the same way.
bool isMainDatabase(db::Database& database, QString* error)
{
    const auto rows = database.query(
        QStringLiteral("SELECT 1 FROM sqlite_master WHERE type='table' AND name='users' COLLATE NOCASE"));
    if (!rows) {
        *error = database.lastError();
        return false;
    }
    if (rows->isEmpty()) {
        *error = QString::fromUtf8(sqlite3_errstr(SQLITE_NOTADB));
        return false;
    }
    return true;
}

} // namespace

Startup::Startup(ProgramTree tree, FinishInterrupted finishInterrupted)
    : m_tree(std::move(tree))
    , m_finishInterrupted(std::move(finishInterrupted))
{
    // A second copy on the same folder would share its photos and finish the
    // first one's saves as if they had been cut short: it touches nothing,
    // and run() ends it.
    m_lock = ProgramLock::take(m_tree, &m_lockError);
}

Startup::~Startup() = default;

std::unique_ptr<AppContext> Startup::prepare(const ProgramTree& tree, QString* error,
                                             const FinishInterrupted& finishInterrupted)
{
    // The data folder comes with the database; only data/pic is made here.
    if (!QFileInfo(tree.dataDir()).isDir()) {
        *error = QStringLiteral("找不到数据文件夹 %1").arg(QDir::toNativeSeparators(tree.dataDir()));
        return nullptr;
    }
    if (!QFileInfo(tree.picDir()).isDir()
        && !QDir().mkdir(tree.picDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        *error = QStringLiteral("无法创建文件夹 %1").arg(QDir::toNativeSeparators(tree.picDir()));
        return nullptr;
    }

    auto context = std::make_unique<AppContext>(tree);
    auto settings = DeploymentSettings::load(tree.settingsFile(), error);
    if (!settings)
        return nullptr;
    context->settings = *settings;
    // It holds the database password: its owner's alone, whoever copied it in.
    restrictEntryToOwner(tree.settingsFile(), nullptr);

    // A missing file is told as such; a file that is there but cannot be
    // read as the main database may be read with the wrong key.
    context->database = db::Database::open(tree.databaseFile(), context->settings.databasePassword(), error);
    if (!context->database) {
        if (QFileInfo(tree.databaseFile()).isFile())
            *error = databaseFailure(tree, *error);
        return nullptr;
    }
    if (QString libraryText; !isMainDatabase(*context->database, &libraryText)) {
        *error = databaseFailure(tree, libraryText);
        return nullptr;
    }

    // The personal data stays the owner's; a compaction cut short leaves no
    // stray files. Neither stops the start: what cannot be changed now is
    // tried again at the next.
    restrictDataTree(tree, nullptr);
    removeCompactionLeftovers(tree);

    schema::logUpgradeReport(schema::upgradeDatabase(*context->database));
    context->dataEnvironment = std::make_unique<env::DataEnvironment>(*context->database);
    if (finishInterrupted)
        finishInterrupted(*context);
    return context;
}

std::unique_ptr<AppContext> Startup::run(const ShowLogin& showLogin)
{
    if (!m_lock) {
        MessageBox::show(nullptr, MessageBox::productTitle(), m_lockError, MessageBox::Icon::Critical);
        return nullptr;
    }

    // On the screen before the database opens: the open may wait while
    // another program holds the file.
    Frmstart wait;
    showPainted(wait);

    QString error;
    auto context = prepare(m_tree, &error, m_finishInterrupted);
    if (!context) {
        wait.hide();
        MessageBox::show(nullptr, MessageBox::productTitle(), error, MessageBox::Icon::Critical);
        return nullptr;
    }
    context->programLock = std::move(m_lock);
    if (showLogin)
        showLogin(*context);
    return context;
}

} // namespace core
