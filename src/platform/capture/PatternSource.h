#pragma once

#include "platform/capture/CaptureSource.h"

#include <QColor>
#include <QList>

namespace platform::capture {

// A camera that needs no hardware: eight vertical colour bars over the upper
// two thirds, and a white square that walks along a dark band below them, so
// that a running preview is visibly alive.
class PatternSource : public CaptureSource {
    Q_OBJECT
public:
    static constexpr int Width = 640;
    static constexpr int Height = 480;

    explicit PatternSource(QObject* parent = nullptr);
    ~PatternSource() override;

    DriverDescription describe() const override;

    // The bars from left to right.
    static const QList<QColor>& barColours();
    // The frame with the given sequence number.
    static QImage frame(int number);

protected:
    bool openDevice() override { return true; }
    Capabilities deviceCapabilities() const override;
    QImage readFrame() override;
    void closeDevice() override {}

private:
    int m_frameNumber = 0;
};

} // namespace platform::capture
