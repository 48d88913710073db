#pragma once

#include <QString>

namespace core {

class DeploymentSettings;
class ProgramTree;

// The deployment settings file hands the administrator "system" a first
// password ([admin] initial_password). Once "system" has a password of its
// own, the first one is taken out of the file and out of the settings in
// memory. False, with the reason in *error, when the file cannot be
// rewritten; the new password stands either way.
bool forgetInitialAdministratorPassword(DeploymentSettings& settings, const ProgramTree& tree, QString* error);

} // namespace core
