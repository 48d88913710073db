/*
 * Runs a fixed pool of threads. Each thread creates its own face component, reports under the
 * shared mutex that it is ready, then takes tasks from the shared queue in submission order until
 * stopped. One condition variable carries readiness, new tasks and the stop signal. Tasks should
 * be submitted only after start succeeds, and stop clears the queue and joins.
 */
#include "verification/FaceWorkers.h"

namespace verification {

FaceWorkers::~FaceWorkers()
{
    stop();
}

bool FaceWorkers::start(int count, const QString& registryFile, QString* error)
{
    // Ends any earlier pool first, so a second start never leaves threads unjoined.
    stop();
    {
        std::lock_guard lock(m_mutex);
        m_stopping = false;
        m_ready = 0;
        m_createError.clear();
    }
    for (int i = 0; i < count; ++i)
        m_threads.emplace_back([this, registryFile] { work(registryFile); });
    std::unique_lock lock(m_mutex);
    // Waits for every thread to report, failed ones included, so m_createError is final here; only
    // the first error is kept.
    m_changed.wait(lock, [&] { return m_ready == count; });
    const QString failure = m_createError;
    lock.unlock();
    if (failure.isEmpty())
        return true;
    stop();
    *error = failure;
    return false;
}

void FaceWorkers::submit(Task task)
{
    {
        std::lock_guard lock(m_mutex);
        m_tasks.push_back(std::move(task));
    }
    m_changed.notify_all();
}

void FaceWorkers::stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_tasks.clear();
    }
    m_changed.notify_all();
    for (std::thread& thread : m_threads)
        thread.join();
    m_threads.clear();
}

void FaceWorkers::work(const QString& registryFile)
{
    core::face::FaceComponent face;
    QString error;
    const bool created = face.create(registryFile, &error);
    std::unique_lock lock(m_mutex);
    ++m_ready;
    if (!created && m_createError.isEmpty())
        m_createError = error.isEmpty() ? QStringLiteral("未知错误") : error;
    m_changed.notify_all();
    if (!created)
        return;
    for (;;) {
        m_changed.wait(lock, [&] { return m_stopping || !m_tasks.empty(); });
        // Stop wins over waiting tasks: anything still queued is dropped, not run.
        if (m_stopping)
            return;
        Task task = std::move(m_tasks.front());
        m_tasks.pop_front();
        // The lock is released while the task runs so other workers and submit are not blocked by
        // it.
        lock.unlock();
        task(face);
        lock.lock();
    }
}

} // namespace verification
