// Loaded into a measured process with LD_PRELOAD: notes when a window of the
// class named by CANDICAM_BENCH_WINDOW (a class name as Qt's meta-object
// gives it, "core::FrmLogin" say) is first painted while on the screen,
// writes that moment (CLOCK_MONOTONIC, in nanoseconds, as decimal text) to
// the file named by CANDICAM_BENCH_PAINTED, and ends the process. The moment
// is taken at the paint itself: what the process does after it, up to its
// end, is no part of what the operator waits for. The program itself
// carries nothing for the benchmark.
#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

long long monotonicNs()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}

class FirstPaint : public QObject {
public:
    FirstPaint(QByteArray windowClass, QByteArray stampFile)
        : m_windowClass(std::move(windowClass))
        , m_stampFile(std::move(stampFile))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (m_roundOver)
            return false;
        if (!isPaintOfTheWindow(watched, event)) {
            // The first paint's round is through once anything else happens.
            m_roundOver = m_seen;
            return false;
        }
        // The window and its widgets paint one after the other, then the
        // whole goes to the screen: the last widget's paint of that round
        // is the moment.
        m_painted = monotonicNs();
        if (!m_seen) {
            m_seen = true;
            QTimer::singleShot(0, [this] { end(); });
        }
        return false;
    }

private:
    bool isPaintOfTheWindow(QObject* watched, QEvent* event) const
    {
        if (event->type() != QEvent::Paint || !watched->isWidgetType())
            return false;
        QWidget* window = static_cast<QWidget*>(watched)->window();
        return m_windowClass == window->metaObject()->className() && window->windowHandle()
            && window->windowHandle()->isExposed();
    }

    [[noreturn]] void end() const
    {
        const std::string text = std::to_string(m_painted) + "\n";
        const int fd = ::open(m_stampFile.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const bool written = fd >= 0 && ::write(fd, text.data(), text.size()) == ssize_t(text.size());
        if (fd >= 0)
            ::close(fd);
        std::fflush(nullptr);
        ::_exit(written ? 0 : 3);
    }

    QByteArray m_windowClass;
    QByteArray m_stampFile;
    bool m_seen = false;
    bool m_roundOver = false;
    long long m_painted = 0;
};

void watchForFirstPaint()
{
    const QByteArray windowClass = qgetenv("CANDICAM_BENCH_WINDOW");
    const QByteArray stampFile = qgetenv("CANDICAM_BENCH_PAINTED");
    if (!windowClass.isEmpty() && !stampFile.isEmpty())
        QCoreApplication::instance()->installEventFilter(new FirstPaint(windowClass, stampFile));
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(watchForFirstPaint)
