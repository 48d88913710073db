#pragma once

class QWidget;

namespace core {

// Every window of the program fits a 1024x768 screen, title bar included.
inline constexpr int kScreenWidth = 1024;
inline constexpr int kScreenHeight = 768;

// Before a window is first shown: shrinks it (down to its minimum size) to
// fit 1024x768 and the free area of its screen, and centres it on anchor, or
// on the screen when there is none; the whole window stays on the screen.
// Works without a window manager, which would otherwise leave it at (0,0).
void placeWindow(QWidget* window, const QWidget* anchor);

} // namespace core
