/*
 * Draws the synthetic test frames. Each frame is computed from its sequence number alone, and
 * readFrame hands out consecutive numbers.
 */
#include "platform/capture/PatternSource.h"

#include <QPainter>

namespace platform::capture {

PatternSource::PatternSource(QObject* parent)
    : CaptureSource(parent)
{
}

PatternSource::~PatternSource()
{
    release();
}

DriverDescription PatternSource::describe() const
{
    return {QStringLiteral("Test pattern"), QStringLiteral("1.0")};
}

const QList<QColor>& PatternSource::barColours()
{
    static const QList<QColor> colours = {
        QColor(255, 255, 255), QColor(255, 255, 0), QColor(0, 255, 255), QColor(0, 255, 0),
        QColor(255, 0, 255),   QColor(255, 0, 0),   QColor(0, 0, 255),   QColor(0, 0, 0),
    };
    return colours;
}

QImage PatternSource::frame(int number)
{
    QImage image(Width, Height, QImage::Format_RGB888);
    QPainter painter(&image);
    const auto& colours = barColours();
    // At 640 x 480 the bars are 320 pixels high, each of the eight is 80 wide, and the dark band
    // below is 160 high.
    const int barsHeight = Height * 2 / 3;
    const int barWidth = Width / int(colours.size());
    for (int i = 0; i < colours.size(); ++i)
        painter.fillRect(i * barWidth, 0, barWidth, barsHeight, colours[i]);
    painter.fillRect(0, barsHeight, Width, Height - barsHeight, QColor(40, 40, 40));
    const int side = (Height - barsHeight) / 2;
    const int travel = Width - side;
    // The square moves 8 pixels per frame and bounces. travel is 560, so a round trip takes 140
    // frames. Frame 80 gives step 640 and so x 480, on the way back.
    const int step = (number * 8) % (2 * travel);
    const int x = step < travel ? step : 2 * travel - step;
    painter.fillRect(x, barsHeight + side / 2, side, side, Qt::white);
    return image;
}

Capabilities PatternSource::deviceCapabilities() const
{
    return {QSize(Width, Height), QStringLiteral("RGB24")};
}

QImage PatternSource::readFrame()
{
    return frame(m_frameNumber++);
}

} // namespace platform::capture
