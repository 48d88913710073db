// Prints the order in which effect 19 reveals the blocks of a 5×4-block
// image, one block a line: a fresh process shows the same order every time.
#include "imaging/DrawingFixtures.h"

#include "imaging/effects/Timing.h"
#include "imaging/gdi/Blit.h"

#include <cstdio>

using namespace imagingtest;

int main()
{
    const int b = 2, w = 10, h = 8;
    const auto image = makeImage(w, h, 24, [](int, int) { return rgb(255, 255, 255); });
    Surface surface(w, h, 32, 0);
    std::vector<std::uint32_t> previous = surface.pixels();
    imvertia::setFrameHook([&](std::uint32_t) {
        const std::vector<std::uint32_t> now = surface.pixels();
        for (std::size_t i = 0; i < now.size(); ++i)
            if (now[i] != previous[i]) {
                std::printf("%d,%d\n", int(i) % w / b, int(i) / w / b);
                break;
            }
        previous = now;
    });
    return image->RevealBlocks(surface.dc(), 0, 0, b, 0, imvertia::gdi::SRCCOPY) == 1 ? 0 : 1;
}
