#pragma once

#include <QString>
#include <QtGlobal>

namespace core {

// The computer's millisecond counter, as the stamps take it: milliseconds
// since system start read as a signed 32-bit integer, so it turns negative
// after about 24.8 days and wraps after about 49.7.
class TickSource {
public:
    virtual ~TickSource() = default;
    virtual qint32 tickCount() const = 0;
};

// The monotonic clock of the system.
class MonotonicTickSource final : public TickSource {
public:
    qint32 tickCount() const override;
};

// A counter that reads what it was set to (tests, replays).
class FixedTickSource final : public TickSource {
public:
    explicit FixedTickSource(qint32 tick = 0)
        : m_tick(tick)
    {
    }
    void setTick(qint32 tick) { m_tick = tick; }
    qint32 tickCount() const override { return m_tick; }

private:
    qint32 m_tick;
};

// The tick as stamp text: decimal, no blanks, a minus sign when negative.
inline QString tickText(qint32 tick)
{
    return QString::number(tick);
}

} // namespace core
