/*
 * Turns a deployment's camera choice string into a source object. The leading word or prefix
 * decides the class, and defaultVideoDevice fills in the device when none is named.
 */
#include "platform/capture/CaptureSourceFactory.h"

#include "platform/capture/ImageFileSource.h"
#include "platform/capture/PatternSource.h"
#include "platform/capture/V4l2Source.h"

namespace platform::capture {

QString defaultVideoDevice()
{
    const QStringList devices = videoDevices();
    return devices.isEmpty() ? QStringLiteral("/dev/video0") : devices.first();
}

std::unique_ptr<CaptureSource> makeCaptureSource(const QString& choice, QObject* parent)
{
    // Example: " V4L2: " trims to "V4L2:", matches the prefix case-insensitively and, with nothing
    // after it, falls back to defaultVideoDevice.
    const QString trimmed = choice.trimmed();
    const QString v4l2Prefix = QStringLiteral("v4l2:");
    const QString filePrefix = QStringLiteral("file:");
    if (trimmed.isEmpty())
        return std::make_unique<V4l2Source>(defaultVideoDevice(), parent);
    if (trimmed.startsWith(v4l2Prefix, Qt::CaseInsensitive)) {
        const QString device = trimmed.mid(v4l2Prefix.size());
        return std::make_unique<V4l2Source>(device.isEmpty() ? defaultVideoDevice() : device, parent);
    }
    if (trimmed.compare(QStringLiteral("pattern"), Qt::CaseInsensitive) == 0)
        return std::make_unique<PatternSource>(parent);
    if (trimmed.startsWith(filePrefix, Qt::CaseInsensitive))
        return std::make_unique<ImageFileSource>(trimmed.mid(filePrefix.size()), parent);
    // Any other text, "none" included, yields a source that never connects.
    return std::make_unique<NoneSource>(parent);
}

} // namespace platform::capture
