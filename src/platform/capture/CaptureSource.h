#pragma once

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QTimer>

namespace platform::capture {

// What a source says about itself before it is connected.
struct DriverDescription {
    QString name;
    QString version;
};

// What a connected source delivers.
struct Capabilities {
    QSize frameSize;     // native size of the frames
    QString pixelFormat; // as delivered to us, e.g. "RGB24"
};

// A camera as the photographing desk needs it: describe it, connect it, and
// once connected let it refresh a preview picture of the capture window's
// size at a fixed rate. The desk never reads frames itself; it shows and
// grabs currentFrame().
//
// Without a device (absent, busy, unsupported) the source stays unconnected
// and currentFrame() stays null: the desk shows an empty box.
class CaptureSource : public QObject {
    Q_OBJECT
public:
    explicit CaptureSource(QObject* parent = nullptr);
    ~CaptureSource() override;

    virtual DriverDescription describe() const = 0;

    // Opens the device; true when frames can flow. A second call on a
    // connected source changes nothing.
    bool connectDriver();
    bool connected() const { return m_connected; }
    // Empty (invalid size) while not connected.
    Capabilities capabilities() const;

    // Size of the capture window in pixels (320 x 240 on the desk).
    void setWindowSize(const QSize& size);
    QSize windowSize() const { return m_windowSize; }

    // On: frames are stretched to the window. Off: shown at their own size
    // from the top-left corner, clipped or padded with black.
    void setScale(bool on) { m_scale = on; }
    bool scale() const { return m_scale; }

    void setPreviewRate(int milliseconds);
    int previewRate() const { return m_timer.interval(); }
    // Starts or stops the periodic refresh. Starting takes a first frame at
    // once, so the window does not stay empty for a whole interval.
    void setPreview(bool on);
    bool previewing() const { return m_timer.isActive(); }

    // Takes the newest frame from the device now (what each preview tick
    // does). False when the device had none; the last picture stays.
    bool refresh();

    // The picture the capture window shows, of windowSize(); null before the
    // first frame and whenever the source is not connected.
    QImage currentFrame() const { return m_frame; }

    // Stops the preview and closes the device.
    void release();

signals:
    void frameChanged();

protected:
    virtual bool openDevice() = 0;
    virtual Capabilities deviceCapabilities() const = 0;
    // The newest native frame, or a null image when none is ready.
    virtual QImage readFrame() = 0;
    virtual void closeDevice() = 0;

private:
    QImage present(const QImage& raw) const;

    bool m_connected = false;
    bool m_scale = false;
    QSize m_windowSize{320, 240};
    QTimer m_timer;
    QImage m_frame;
};

} // namespace platform::capture
