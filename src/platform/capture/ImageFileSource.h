#pragma once

#include "platform/capture/CaptureSource.h"

namespace platform::capture {

// A camera that always shows one picture file; for demonstrations and for
// sites that photograph from prepared pictures. Unreadable file: not connected.
class ImageFileSource : public CaptureSource {
    Q_OBJECT
public:
    explicit ImageFileSource(QString path, QObject* parent = nullptr);
    ~ImageFileSource() override;

    DriverDescription describe() const override;

protected:
    bool openDevice() override;
    Capabilities deviceCapabilities() const override;
    QImage readFrame() override { return m_image; }
    void closeDevice() override { m_image = QImage(); }

private:
    QString m_path;
    QImage m_image;
};

// The source of a computer without a camera: never connects.
class NoneSource : public CaptureSource {
    Q_OBJECT
public:
    using CaptureSource::CaptureSource;
    DriverDescription describe() const override { return {}; }

protected:
    bool openDevice() override { return false; }
    Capabilities deviceCapabilities() const override { return {}; }
    QImage readFrame() override { return {}; }
    void closeDevice() override {}
};

} // namespace platform::capture
