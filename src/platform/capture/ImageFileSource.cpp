#include "ImageFileSource.h"

#include <QFileInfo>
#include <QImageReader>

namespace platform::capture {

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
    m_image = reader.read();
    if (m_image.isNull())
        return false;
    m_image = m_image.convertToFormat(QImage::Format_RGB888);
    return true;
}

Capabilities ImageFileSource::deviceCapabilities() const
{
    return {m_image.size(), QStringLiteral("RGB24")};
}

} // namespace platform::capture
