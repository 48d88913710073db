/*
 * Connects Qt input to the crop rectangle. FrameBox maps keys to CropRectangle keys and scales
 * pointer positions from pixels to twips, then emits both as signals. It paints its still picture
 * and shows the cursor the rectangle chooses. CropShape is an overlay that only draws the red
 * border in the style given by setBorder.
 */
#include "core/photos/ui/FrameBox.h"

#include "core/photos/Twips.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace core {

namespace {

// Only the left, right and middle buttons carry over; a press of any other button alone gives
// NoButton.
int buttonBits(Qt::MouseButtons buttons)
{
    int bits = CropRectangle::NoButton;
    if (buttons & Qt::LeftButton)
        bits |= CropRectangle::LeftButton;
    if (buttons & Qt::RightButton)
        bits |= CropRectangle::RightButton;
    if (buttons & Qt::MiddleButton)
        bits |= CropRectangle::MiddleButton;
    return bits;
}

} // namespace

FrameBox::FrameBox(QWidget* parent)
    : QWidget(parent)
{
    // Strong focus lets arrows and Enter reach keyPressEvent. Tracking delivers moves with no
    // button held, which CropRectangle needs to switch the pointer over the grip.
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    // paintEvent fills the whole rectangle first, so Qt need not clear it.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void FrameBox::setPicture(const QImage& picture)
{
    m_picture = picture;
    update();
}

void FrameBox::setPointer(CropRectangle::Pointer pointer)
{
    if (pointer == CropRectangle::Pointer::ResizeGrip)
        setCursor(Qt::SizeFDiagCursor);
    else
        unsetCursor();
}

void FrameBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    if (!m_picture.isNull())
        painter.drawImage(0, 0, m_picture);
}

void FrameBox::keyPressEvent(QKeyEvent* event)
{
    CropRectangle::Key key = CropRectangle::Key::Other;
    switch (event->key()) {
    case Qt::Key_Left:
        key = CropRectangle::Key::Left;
        break;
    case Qt::Key_Up:
        key = CropRectangle::Key::Up;
        break;
    case Qt::Key_Right:
        key = CropRectangle::Key::Right;
        break;
    case Qt::Key_Down:
        key = CropRectangle::Key::Down;
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        key = CropRectangle::Key::Enter;
        break;
    default:
        // Other keys go to QWidget, which passes them on to the parent.
        QWidget::keyPressEvent(event);
        return;
    }
    // Taken even when the rule does nothing, so that the dialog does not
    // move the focus with the arrows.
    event->accept();
    emit keyDown(key);
}

void FrameBox::mousePressEvent(QMouseEvent* event)
{
    // A press at pixel (10, 4.5) reaches the rectangle as (150, 67.5) twips.
    const QPointF at = event->position() * TwipsPerPixel;
    // button() is the one button that went down, while the move below reports every button held.
    emit mouseDown(buttonBits(event->button()), float(at.x()), float(at.y()));
}

void FrameBox::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF at = event->position() * TwipsPerPixel;
    emit mouseMove(buttonBits(event->buttons()), float(at.x()), float(at.y()));
}

void FrameBox::mouseReleaseEvent(QMouseEvent*)
{
    emit mouseUp();
}

CropShape::CropShape(QWidget* parent)
    : QWidget(parent)
{
    // Presses on the drawn border fall through to the frame box beneath, where the rectangle's
    // rules run.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
}

void CropShape::setBorder(CropRectangle::Border border)
{
    m_border = border;
    update();
}

void CropShape::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Two pixels wide, so that the dotted rest state still shows on a busy still.
    QPen pen(QColor(255, 0, 0), 2);
    pen.setStyle(m_border == CropRectangle::Border::Dragging ? Qt::SolidLine : Qt::DotLine);
    painter.setPen(pen);
    // Inset by one pixel so the two-pixel pen is not clipped at the widget's edges.
    painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
}

} // namespace core
