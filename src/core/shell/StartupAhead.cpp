#include "core/shell/StartupAhead.h"

#include "core/paths/PrivateFiles.h"
#include "core/settings/DeploymentSettings.h"

namespace core {

StartupAhead::StartupAhead(const ProgramTree& tree)
{
    // The settings are read here: a Qt object made on another thread before
    // the application object would take that thread for the main one.
    if (const auto settings = DeploymentSettings::load(tree.settingsFile())) {
        m_tried = true;
        m_path = tree.databaseFile();
        m_key = settings->databasePassword();
        m_openThread = std::thread([this] { m_database = db::Database::open(m_path, m_key, &m_error); });
    }
    m_savesThread = std::thread([this, tree] { m_interruptedSaves = findInterruptedSaves(tree); });
}

StartupAhead::~StartupAhead()
{
    join(m_openThread);
    join(m_savesThread);
}

void StartupAhead::join(std::thread& thread)
{
    if (thread.joinable())
        thread.join();
}

std::optional<std::unique_ptr<db::Database>> StartupAhead::takeDatabaseFor(const QString& path, const QString& key,
                                                                           QString* error)
{
    join(m_openThread);
    if (!m_tried || path != m_path || key != m_key)
        return std::nullopt;
    m_tried = false;
    if (!m_database && error)
        *error = m_error;
    return std::move(m_database);
}

QList<QByteArray> StartupAhead::takeInterruptedSaves()
{
    join(m_savesThread);
    return std::exchange(m_interruptedSaves, {});
}

} // namespace core
