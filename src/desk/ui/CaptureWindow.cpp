/*
 * Keeps a copy of the source's latest frame, refreshes it on each frameChanged and repaints. Being
 * an opaque widget, it fills itself with the window brush and then draws the frame unscaled at its
 * top-left.
 */
#include "desk/ui/CaptureWindow.h"

#include "platform/capture/CaptureSource.h"

#include <QPainter>

namespace desk {

CaptureWindow::CaptureWindow(platform::capture::CaptureSource* source, QWidget* parent)
    : QWidget(parent)
    , m_source(source)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    if (source) {
        connect(source, &platform::capture::CaptureSource::frameChanged, this, [this] {
            m_frame = m_source->currentFrame();
            update();
        });
        m_frame = source->currentFrame();
    }
}

void CaptureWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    if (!m_frame.isNull())
        painter.drawImage(0, 0, m_frame);
}

} // namespace desk
