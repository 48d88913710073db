#pragma once

#include "core/face/FaceComponent.h"

#include <QString>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace verification {

// Threads that each own one object of the face-comparison component (an
// object serves one thread at a time) and run tasks in the order they were
// given, as many at once as there are threads. Tasks touch files and the
// component only; the caller keeps the database to itself. While several
// objects live, the component keeps its own work on the threads that call it
// rather than spreading each call over the cores.
class FaceWorkers {
public:
    using Task = std::function<void(core::face::FaceComponent& face)>;

    FaceWorkers() = default;
    ~FaceWorkers();
    FaceWorkers(const FaceWorkers&) = delete;
    FaceWorkers& operator=(const FaceWorkers&) = delete;

    // Starts `count` threads and waits until each has created its object;
    // false with *error (and no thread left) when one could not.
    bool start(int count, const QString& registryFile, QString* error);

    void submit(Task task);

    // Drops the tasks not yet begun, waits for the running ones and releases
    // the objects.
    void stop();

private:
    void work(const QString& registryFile);

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Task> m_tasks;
    std::vector<std::thread> m_threads;
    int m_ready = 0;
    QString m_createError;
    bool m_stopping = false;
};

} // namespace verification
