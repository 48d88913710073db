#include "core/site/AdministratorPassword.h"

#include "core/shell/ProgramContext.h"

namespace core {

bool forgetInitialAdministratorPassword(ProgramContext& context, QString* error)
{
    const QString key = QString::fromLatin1(DeploymentSettings::InitialAdminPassword);
    context.settings.remove(key);
    return DeploymentSettings::removeFromFile(context.tree.settingsFile(), key, error);
}

} // namespace core
