#include "core/busy/BusyRun.h"

namespace core {

namespace {
// The runs work on the user-interface thread, one at a time.
bool g_running = false;
QString g_current;
} // namespace

BusyRun::BusyRun(const QString& what)
{
    if (g_running)
        return;
    g_running = true;
    g_current = what;
    m_claimed = true;
}

BusyRun::~BusyRun()
{
    if (!m_claimed)
        return;
    g_running = false;
    g_current.clear();
}

bool BusyRun::running()
{
    return g_running;
}

QString BusyRun::current()
{
    return g_current;
}

QString BusyRun::refusalText()
{
    return QStringLiteral("正在进行%1，请等待其结束后再试。").arg(g_current);
}

} // namespace core
