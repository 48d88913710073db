/*
 * Base of every camera: holds the connected flag, window size, scale mode and last shown frame,
 * and drives a preview timer that calls refresh. refresh asks the subclass for a raw frame and
 * turns it into a window-sized picture with present. openDevice runs only from connectDriver on an
 * unconnected source, and closeDevice only from release on a connected one.
 */
#include "platform/capture/CaptureSource.h"

#include <QPainter>

namespace platform::capture {

CaptureSource::CaptureSource(QObject* parent)
    : QObject(parent)
{
    // 66 ms gives about fifteen preview frames per second.
    m_timer.setInterval(66);
    connect(&m_timer, &QTimer::timeout, this, [this] { refresh(); });
}

CaptureSource::~CaptureSource() = default;

bool CaptureSource::connectDriver()
{
    if (!m_connected)
        m_connected = openDevice();
    return m_connected;
}

Capabilities CaptureSource::capabilities() const
{
    return m_connected ? deviceCapabilities() : Capabilities{};
}

void CaptureSource::setWindowSize(const QSize& size)
{
    m_windowSize = size;
}

void CaptureSource::setPreviewRate(int milliseconds)
{
    // Zero or negative intervals become 1 ms.
    m_timer.setInterval(qMax(1, milliseconds));
}

void CaptureSource::setPreview(bool on)
{
    if (!on) {
        m_timer.stop();
        return;
    }
    if (!m_connected || m_timer.isActive())
        return;
    refresh();
    m_timer.start();
}

bool CaptureSource::refresh()
{
    if (!m_connected)
        return false;
    const QImage raw = readFrame();
    if (raw.isNull())
        return false;
    // With an empty window size present yields a null image, so the frame becomes null, yet
    // frameChanged still fires and true is returned.
    m_frame = present(raw);
    emit frameChanged();
    return true;
}

QImage CaptureSource::present(const QImage& raw) const
{
    if (m_windowSize.isEmpty())
        return {};
    if (m_scale) {
        return raw.scaled(m_windowSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
            .convertToFormat(QImage::Format_RGB888);
    }
    QImage shown(m_windowSize, QImage::Format_RGB888);
    shown.fill(Qt::black);
    QPainter painter(&shown);
    painter.drawImage(0, 0, raw);
    return shown;
}

void CaptureSource::release()
{
    m_timer.stop();
    if (m_connected)
        closeDevice();
    m_connected = false;
    m_frame = QImage();
}

} // namespace platform::capture
