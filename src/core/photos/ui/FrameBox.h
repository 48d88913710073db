#pragma once

#include "core/photos/CropRectangle.h"

#include <QImage>
#include <QWidget>

namespace core {

// The frame box: shows a picture at its own pixel size from the top-left
// corner (clipped by the box), and reports keys and mouse events in twips
// for the crop rectangle. It decides nothing itself.
class FrameBox : public QWidget {
    Q_OBJECT
public:
    explicit FrameBox(QWidget* parent = nullptr);

    void setPicture(const QImage& picture);
    const QImage& picture() const { return m_picture; }
    void clearPicture() { setPicture(QImage()); }

    void setPointer(CropRectangle::Pointer pointer);

signals:
    void keyDown(core::CropRectangle::Key key);
    void mouseDown(int button, float x, float y);
    void mouseMove(int buttons, float x, float y);
    void mouseUp();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QImage m_picture;
};

// The crop rectangle as drawn: a red border, dotted at rest and solid while
// the operator drags it. Mouse events pass through to the frame box.
class CropShape : public QWidget {
    Q_OBJECT
public:
    explicit CropShape(QWidget* parent = nullptr);

    void setBorder(CropRectangle::Border border);
    CropRectangle::Border border() const { return m_border; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CropRectangle::Border m_border = CropRectangle::Border::Resting;
};

} // namespace core
