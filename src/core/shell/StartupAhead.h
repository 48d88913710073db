#pragma once

#include "core/db/Database.h"
#include "core/paths/ProgramTree.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace core {

// Work of start-up done ahead of its turn, on threads of their own, while the
// user-interface thread shows the wait window: the opening of the main
// database (its key derivation takes tens of milliseconds, fixed by the
// file's format) and the reading of the on-site photo folders for what an
// interrupted save left (they hold tens of thousands of photos).
//
// Nothing of it is seen: the threads read quietly and change nothing, and
// start-up takes what they got at its own step, in its own order. The
// connection is handed over only for the same file and the same key start-up
// itself opens with; a failure is then reported exactly as if start-up had
// opened the file itself. What the folders' reading found is removed only
// when start-up says so, once it has recognised the database; the login
// window need not wait for the reading to end.
class StartupAhead {
public:
    // Reads the settings quietly, then starts both threads. May run before
    // the application object exists: the threads make no Qt object.
    explicit StartupAhead(const ProgramTree& tree);
    // Waits for the threads (a connection not taken is closed).
    ~StartupAhead();
    StartupAhead(const StartupAhead&) = delete;
    StartupAhead& operator=(const StartupAhead&) = delete;

    // What Database::open(path, key) gave: the connection, or nullptr with its
    // failure text in *error. Waits for the thread. nullopt when the thread
    // opened another file or with another key, or opened nothing (the
    // settings could not be read); also at a second call.
    std::optional<std::unique_ptr<db::Database>> takeDatabaseFor(const QString& path, const QString& key,
                                                                 QString* error);

    // Removes what findInterruptedSaves() of the tree found: now when the
    // reading is done, else on its thread as soon as it is. Does not wait.
    void removeInterruptedSaves();

private:
    static void join(std::thread& thread);

    // Set before the threads start.
    bool m_tried = false;
    QString m_path;
    QString m_key;
    // Written by the open thread only; read after it has been joined.
    std::unique_ptr<db::Database> m_database;
    QString m_error;
    // Shared with the saves thread, under the mutex.
    std::mutex m_savesMutex;
    bool m_savesListed = false;
    bool m_removeSaves = false;
    QList<QByteArray> m_interruptedSaves;
    std::thread m_openThread;
    std::thread m_savesThread;
};

} // namespace core
