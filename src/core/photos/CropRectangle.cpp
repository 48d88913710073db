#include "core/photos/CropRectangle.h"

namespace core {

CropRectangle::CropRectangle() = default;

void CropRectangle::moveTo(float left, float top)
{
    m_left = left;
    m_top = top;
}

void CropRectangle::resize(float width, float height)
{
    m_width = width;
    m_height = height;
}

void CropRectangle::setContainer(float width, float height)
{
    m_boxWidth = width;
    m_boxHeight = height;
}

CropRectangle::KeyResult CropRectangle::keyDown(Key key, bool saveEnabled)
{
    // The step is not shortened at an edge: one step may pass it by less
    // than a step, which the stored clip position then shows.
    switch (key) {
    case Key::Left:
        if (m_left > 0) {
            m_left -= KeyStep;
            return KeyResult::Moved;
        }
        break;
    case Key::Up:
        if (m_top > 0) {
            m_top -= KeyStep;
            return KeyResult::Moved;
        }
        break;
    case Key::Right:
        if (m_left + m_width < m_boxWidth) {
            m_left += KeyStep;
            return KeyResult::Moved;
        }
        break;
    case Key::Down:
        if (m_top + m_height < m_boxHeight) {
            m_top += KeyStep;
            return KeyResult::Moved;
        }
        break;
    case Key::Enter:
        if (saveEnabled)
            return KeyResult::Save;
        break;
    case Key::Other:
        break;
    }
    return KeyResult::Nothing;
}

void CropRectangle::mouseDown(int button, float x, float y)
{
    if (m_pointer == Pointer::ResizeGrip) {
        // Any button takes the grip; only the left one drags it.
        m_border = Border::Dragging;
        m_downX = x;
        m_downY = y;
        m_startHeight = m_height;
        m_ratio = ResizeRatio;
        return;
    }
    if (button == LeftButton && x > m_left && x < m_left + m_width && y > m_top && y < m_top + m_height) {
        m_border = Border::Dragging;
        m_moving = true;
        m_downX = x;
        m_downY = y;
        m_startLeft = m_left;
        m_startTop = m_top;
    }
}

void CropRectangle::mouseMove(int buttons, float x, float y)
{
    // Only a drag that began on the rectangle moves it; one that began
    // beside it would otherwise make it leap by the last drag's offsets.
    if (m_frameGrabbed && m_moving && m_pointer == Pointer::Arrow && buttons == LeftButton) {
        // Clamped to the frame box; a rectangle wider than the box ends at a
        // negative left so that its right edge is flush.
        float left = x - m_downX + m_startLeft;
        if (left < 0)
            left = 0;
        else if (left > m_boxWidth - m_width)
            left = m_boxWidth - m_width;
        float top = y - m_downY + m_startTop;
        if (top < 0)
            top = 0;
        else if (top > m_boxHeight - m_height)
            top = m_boxHeight - m_height;
        moveTo(left, top);
        return;
    }
    if (buttons != NoButton) {
        if (m_pointer == Pointer::ResizeGrip && buttons == LeftButton) {
            // The top-left corner stays; the width follows the height.
            const float height = m_startHeight + y - m_downY;
            if (height > MinimumHeight) {
                m_height = height;
                m_width = m_height * m_ratio;
            }
        }
        return;
    }
    const float right = m_left + m_width;
    const float bottom = m_top + m_height;
    const bool onGrip = x > right - GripHalf && x < right + GripHalf && y > bottom - GripHalf && y < bottom + GripHalf;
    m_pointer = onGrip ? Pointer::ResizeGrip : Pointer::Arrow;
}

void CropRectangle::mouseUp()
{
    m_moving = false;
    m_border = Border::Resting;
    m_pointer = Pointer::Arrow;
}

} // namespace core
