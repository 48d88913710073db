#include "AdministratorPassword.h"

#include "Startup.h"

namespace core {

bool forgetInitialAdministratorPassword(AppContext& context, QString* error)
{
    const QString key = QString::fromLatin1(DeploymentSettings::InitialAdminPassword);
    context.settings.remove(key);
    return DeploymentSettings::removeFromFile(context.tree.settingsFile(), key, error);
}

} // namespace core
