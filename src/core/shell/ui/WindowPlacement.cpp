#include "core/shell/ui/WindowPlacement.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace core {

namespace {

// The frame a window manager adds, for a window not yet shown (its frame is
// known only afterwards): a title bar and thin borders.
QSize frameAllowance(const QWidget* window)
{
    const QSize known = window->frameGeometry().size() - window->geometry().size();
    if (window->isVisible() || window->testAttribute(Qt::WA_WState_Created))
        return known;
    if (window->windowFlags().testFlag(Qt::FramelessWindowHint))
        return {};
    return {8, 32};
}

} // namespace

void placeWindow(QWidget* window, const QWidget* anchor)
{
    if (!window)
        return;
    if (anchor && (anchor == window || !anchor->isVisible()))
        anchor = nullptr;
    const QScreen* screen = anchor ? anchor->screen() : window->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;

    // The area the whole window, frame included, has to fit in.
    const QRect bounds = screen->availableGeometry();
    const QSize frame = frameAllowance(window);
    const QSize room = bounds.size().boundedTo(QSize(kScreenWidth, kScreenHeight)) - frame;
    if (window->width() > room.width() || window->height() > room.height())
        window->resize(window->size().boundedTo(room));

    const QSize outer = window->size() + frame;
    const QPoint centre = anchor ? anchor->frameGeometry().center() : bounds.center();
    const int x = std::clamp(centre.x() - outer.width() / 2, bounds.left(),
                             std::max(bounds.left(), bounds.right() + 1 - outer.width()));
    const int y = std::clamp(centre.y() - outer.height() / 2, bounds.top(),
                             std::max(bounds.top(), bounds.bottom() + 1 - outer.height()));
    window->move(x, y);
}

} // namespace core
