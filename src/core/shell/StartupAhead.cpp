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
    m_savesThread = std::thread([this, tree] {
        QList<QByteArray> found = findInterruptedSaves(tree);
        std::unique_lock lock(m_savesMutex);
        m_savesListed = true;
        if (!m_removeSaves) {
            m_interruptedSaves = std::move(found);
            return;
        }
        lock.unlock();
        core::removeInterruptedSaves(found);
    });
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
    // A connection not handed over is closed here: it would hold the file
    // shared as long as this object lives.
    auto database = std::move(m_database);
    if (!m_tried || path != m_path || key != m_key)
        return std::nullopt;
    m_tried = false;
    if (!database && error)
        *error = m_error;
    return database;
}

void StartupAhead::removeInterruptedSaves()
{
    std::unique_lock lock(m_savesMutex);
    if (!m_savesListed) {
        m_removeSaves = true;
        return;
    }
    const QList<QByteArray> found = std::exchange(m_interruptedSaves, {});
    lock.unlock();
    core::removeInterruptedSaves(found);
}

} // namespace core
