#include "core/shell/ui/Startup.h"

#include "core/schema/SchemaUpgrade.h"
#include "core/shell/MessageBox.h"
#include "core/shell/ui/SharedDialogs.h"

#include <QDir>
#include <QFileInfo>

namespace core {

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
    if (!QFileInfo(tree.picDir()).isDir() && !QDir().mkdir(tree.picDir())) {
        *error = QStringLiteral("无法创建文件夹 %1").arg(QDir::toNativeSeparators(tree.picDir()));
        return nullptr;
    }

    auto context = std::make_unique<AppContext>(tree);
    auto settings = DeploymentSettings::load(tree.settingsFile(), error);
    if (!settings)
        return nullptr;
    context->settings = *settings;

    context->database = db::Database::open(tree.databaseFile(), context->settings.databasePassword(), error);
    if (!context->database)
        return nullptr;
    schema::logUpgradeReport(schema::upgradeDatabase(*context->database));
    context->dataEnvironment = std::make_unique<env::DataEnvironment>(*context->database);
    return context;
}

std::unique_ptr<AppContext> Startup::run(const ShowLogin& showLogin)
{
    Frmstart wait;
    wait.show();
    processPendingEvents();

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
