// Loaded into a measured process with LD_PRELOAD: ends the process as soon
// as a window of the class named by CANDICAM_BENCH_WINDOW (a class name as
// Qt's meta-object gives it, "core::FrmLogin" say) has been painted while on
// the screen. The program itself carries nothing for the benchmark.
#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <unistd.h>

namespace {

class FirstPaint : public QObject {
public:
    explicit FirstPaint(QByteArray windowClass)
        : m_windowClass(std::move(windowClass))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Paint || m_seen || !watched->isWidgetType())
            return false;
        QWidget* window = static_cast<QWidget*>(watched)->window();
        if (m_windowClass != window->metaObject()->className() || !window->windowHandle()
            || !window->windowHandle()->isExposed())
            return false;
        // Ends once this round of events, the paint included, is through.
        m_seen = true;
        QTimer::singleShot(0, [] {
            std::fflush(nullptr);
            ::_exit(0);
        });
        return false;
    }

private:
    QByteArray m_windowClass;
    bool m_seen = false;
};

void watchForFirstPaint()
{
    const QByteArray windowClass = qgetenv("CANDICAM_BENCH_WINDOW");
    if (!windowClass.isEmpty())
        QCoreApplication::instance()->installEventFilter(new FirstPaint(windowClass));
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(watchForFirstPaint)
