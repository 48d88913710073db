#pragma once

namespace core {

// The red crop rectangle over the grabbed still, kept in twips in the
// coordinates of the frame box (15 twips to a pixel). It owns the rules of
// the arrow keys, of moving it with the mouse and of resizing it by its
// bottom-right grip; the frame box only translates events.
//
// Sums are single precision on purpose: positions land where the operator
// saw them, and the stored clip position is a single.
class CropRectangle {
public:
    enum class Key { Left, Up, Right, Down, Enter, Other };
    enum class KeyResult { Nothing, Moved, Save };

    // Mouse buttons as bits, as the pointer events report them.
    enum Button { NoButton = 0, LeftButton = 1, RightButton = 2, MiddleButton = 4 };

    // The pointer shape over the frame box.
    enum class Pointer { Arrow = 0, ResizeGrip = 8 };

    // Border setting: dotted at rest, solid while the operator drags.
    enum class Border { Dragging = 1, Resting = 3 };

    static constexpr float KeyStep = 30.0f;
    static constexpr float GripHalf = 60.0f;
    static constexpr float MinimumHeight = 120.0f;
    static constexpr float ResizeRatio = 0.7046f;

    CropRectangle();

    float left() const { return m_left; }
    float top() const { return m_top; }
    float width() const { return m_width; }
    float height() const { return m_height; }
    void moveTo(float left, float top);
    void resize(float width, float height);

    // The frame box the rectangle lies in.
    void setContainer(float width, float height);
    float containerWidth() const { return m_boxWidth; }
    float containerHeight() const { return m_boxHeight; }

    // Set by the first grab, never cleared; a mouse move needs it.
    void setFrameGrabbed() { m_frameGrabbed = true; }
    bool frameGrabbed() const { return m_frameGrabbed; }

    Pointer pointer() const { return m_pointer; }
    Border border() const { return m_border; }

    // The first matching rule acts; an arrow against an edge does nothing.
    // Enter asks for the save only while the save is possible.
    KeyResult keyDown(Key key, bool saveEnabled);

    void mouseDown(int button, float x, float y);
    // buttons: every button held during the move.
    void mouseMove(int buttons, float x, float y);
    void mouseUp();

private:
    float m_left = 720;
    float m_top = 240;
    float m_width = 2250;
    float m_height = 3150;
    float m_boxWidth = 4800;
    float m_boxHeight = 3600;

    bool m_frameGrabbed = false;
    Pointer m_pointer = Pointer::Arrow;
    Border m_border = Border::Resting;

    bool m_moving = false;
    float m_downX = 0;
    float m_downY = 0;
    float m_startLeft = 0;
    float m_startTop = 0;
    float m_startHeight = 0;
    float m_ratio = 0;
};

} // namespace core
