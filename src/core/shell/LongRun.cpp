#include "core/shell/LongRun.h"

namespace core {

namespace {
// Runs start and end on the user-interface thread only.
QString g_current;
bool g_underWay = false;
} // namespace

LongRun::LongRun(const QString& name)
{
    if (g_underWay)
        return;
    g_underWay = true;
    g_current = name;
    m_taken = true;
}

LongRun::~LongRun()
{
    if (!m_taken)
        return;
    g_underWay = false;
    g_current.clear();
}

bool LongRun::underWay()
{
    return g_underWay;
}

QString LongRun::current()
{
    return g_current;
}

QString LongRun::refusalText()
{
    return QStringLiteral("另一项数据处理正在进行，请等它结束后再试。");
}

} // namespace core
