#include "core/shell/ui/Startup.h"

#include "core/paths/PrivateFiles.h"
#include "core/schema/SchemaUpgrade.h"
#include "core/shell/MessageBox.h"
#include "core/shell/ui/SharedDialogs.h"
#include "exchange/SessionCleanup.h"

#include <QDir>
#include <QFileInfo>

#include <sqlcipher/sqlite3.h>

namespace core {

namespace {

// The failure of the main database, told with the library's text, the file
// and the setting that may be wrong; never with the key.
QString databaseFailure(const ProgramTree& tree, const QString& libraryText)
{
    // A file another program keeps busy is no matter of the password.
    if (libraryText == QString::fromUtf8(sqlite3_errstr(SQLITE_BUSY)))
        return QStringLiteral("数据库文件正被其他程序使用，请关闭该程序后再启动本系统。\n\n数据库文件：%1")
            .arg(QDir::toNativeSeparators(tree.databaseFile()));
    return QStringLiteral("%1\n\n数据库文件：%2\n部署设置文件 %3 中的数据库密码可能不正确。")
        .arg(libraryText, QDir::toNativeSeparators(tree.databaseFile()),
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

Startup::Startup(ProgramTree tree)
    : m_tree(std::move(tree))
{
}

std::unique_ptr<AppContext> Startup::prepare(const ProgramTree& tree, QString* error)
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

    // The personal data stays the owner's; a save cut short leaves no stray
    // files. Neither stops the start: what cannot be changed now is tried
    // again at the next.
    restrictToOwner(tree.dataDir(), nullptr);
    removeInterruptedSaves(tree);

    schema::logUpgradeReport(schema::upgradeDatabase(*context->database));
    context->dataEnvironment = std::make_unique<env::DataEnvironment>(*context->database);
    // A cleanup cut short after its commit; what fails now is tried again.
    exchange::SessionCleanup(*context).finishInterrupted();
    return context;
}

std::unique_ptr<AppContext> Startup::run(const ShowLogin& showLogin)
{
    // On the screen before the database open, which may block while another
    // program holds the file.
    Frmstart wait;
    showPainted(wait);

    QString error;
    auto context = prepare(m_tree, &error);
    if (!context) {
        wait.hide();
        MessageBox::show(nullptr, MessageBox::productTitle(), error, MessageBox::Icon::Critical);
        return nullptr;
    }
    if (showLogin)
        showLogin(*context);
    return context;
}

} // namespace core
