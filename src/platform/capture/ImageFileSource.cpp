#include "platform/capture/ImageFileSource.h"

#include <QFileInfo>
#include <QImageReader>
#include <QPainter>

namespace platform::capture {

namespace {
const QSize kFrameSize(640, 480);
}

ImageFileSource::ImageFileSource(QString path, QObject* parent)
    : CaptureSource(parent)
    , m_path(std::move(path))
{
}

ImageFileSource::~ImageFileSource()
{
    release();
}

DriverDescription ImageFileSource::describe() const
{
    return {QFileInfo(m_path).fileName(), QString()};
}

bool ImageFileSource::openDevice()
{
    QImageReader reader(m_path);
    reader.setAutoTransform(true);
    const QImage picture = reader.read();
    if (picture.isNull())
        return false;
    // The picture stands in front of a camera: a 640 x 480 frame with the
    // picture fitted into it, so the preview's scaling keeps its proportions.
    m_image = QImage(kFrameSize, QImage::Format_RGB888);
    m_image.fill(Qt::black);
    const QImage fitted = picture.scaled(kFrameSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPainter painter(&m_image);
    painter.drawImage((kFrameSize.width() - fitted.width()) / 2, (kFrameSize.height() - fitted.height()) / 2, fitted);
    return true;
}

Capabilities ImageFileSource::deviceCapabilities() const
{
    return {m_image.size(), QStringLiteral("RGB24")};
}

} // namespace platform::capture
