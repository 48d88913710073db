#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>

namespace platform::capture {
class CaptureSource;
}

namespace desk {

// The live picture inside the preview box: shows each frame the camera
// source delivers, at the source's window size, from its top-left corner.
// Without frames it is an empty box.
class CaptureWindow : public QWidget {
    Q_OBJECT
public:
    CaptureWindow(platform::capture::CaptureSource* source, QWidget* parent);

    // Exactly the picture on show now; null while the box is empty.
    QImage shownFrame() const { return m_frame; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<platform::capture::CaptureSource> m_source;
    QImage m_frame;
};

} // namespace desk
