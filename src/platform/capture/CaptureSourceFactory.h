#pragma once

#include "platform/capture/CaptureSource.h"

#include <memory>

namespace platform::capture {

// Makes the camera a deployment asks for:
//   "v4l2:/dev/video0"  a video device
//   "pattern"           the test pattern (no hardware)
//   "file:/path.jpg"    one picture, always the same
//   "none"              no camera at all
// An empty choice means the first video device present (none present: an
// unconnectable /dev/video0, that is an empty preview). An unknown word is
// taken as "none".
std::unique_ptr<CaptureSource> makeCaptureSource(const QString& choice, QObject* parent = nullptr);

// The device an empty choice stands for.
QString defaultVideoDevice();

} // namespace platform::capture
