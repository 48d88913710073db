#pragma once

#include "platform/capture/CaptureSource.h"

#include <vector>

namespace platform::capture {

// A video device through libv4l2, which converts whatever the camera sends
// into RGB24. We ask for 640 x 480 and take the size the driver settles on.
// A missing device, one busy in another program (EBUSY) or one that cannot
// deliver RGB24 leaves the source unconnected.
class V4l2Source : public CaptureSource {
    Q_OBJECT
public:
    explicit V4l2Source(QString devicePath, QObject* parent = nullptr);
    ~V4l2Source() override;

    const QString& devicePath() const { return m_path; }
    DriverDescription describe() const override;

    // Why the last connect failed ("" when it did not); for logs only.
    const QString& lastError() const { return m_error; }

protected:
    bool openDevice() override;
    Capabilities deviceCapabilities() const override;
    QImage readFrame() override;
    void closeDevice() override;

private:
    struct Buffer {
        void* start = nullptr;
        size_t length = 0;
    };

    bool fail(const char* step);
    void unmapAll();

    QString m_path;
    QString m_error;
    int m_fd = -1;
    bool m_streaming = false;
    std::vector<Buffer> m_buffers;
    int m_width = 0;
    int m_height = 0;
    int m_bytesPerLine = 0;
};

// The video devices present (/dev/videoN), lowest number first.
QStringList videoDevices();

} // namespace platform::capture
