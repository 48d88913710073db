/*
 * Drops the initial administrator password from the settings in memory, then from the settings
 * file; the result reports only the file rewrite.
 */
#include "core/site/AdministratorPassword.h"

#include "core/paths/ProgramTree.h"
#include "core/settings/DeploymentSettings.h"

namespace core {

bool forgetInitialAdministratorPassword(DeploymentSettings& settings, const ProgramTree& tree, QString* error)
{
    const QString key = QString::fromLatin1(DeploymentSettings::InitialAdminPassword);
    settings.remove(key);
    return DeploymentSettings::removeFromFile(tree.settingsFile(), key, error);
}

} // namespace core
