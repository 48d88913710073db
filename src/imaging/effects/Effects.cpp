// Transition effects: strips, slides, lines, random blocks and a fade from
// black, drawn frame by frame with a wait between frames.
#include "imaging/effects/Effects.h"

#include "imaging/dib/CDib.h"
#include "imaging/dib/Paint.h"
#include "imaging/effects/Timing.h"
#include "imaging/gdi/Blit.h"

#include <algorithm>
#include <limits>
#include <mutex>
#include <utility>
#include <vector>

namespace imvertia {

namespace {

int saturated(std::int64_t value)
{
    // Clamps 64-bit effect coordinates into the int range that the blit calls take, instead of
    // letting them wrap.
    return int(std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Copies one rectangle of the image (x, y, width, height on the target,
// from sourceX, sourceY of the image) with the caller's raster operation.
struct FrameCopier {
    DcHandle target;
    DcHandle image;
    // Target offset added to every destination coordinate.
    std::int64_t x;
    std::int64_t y;
    std::uint32_t rop;

    void operator()(std::int64_t left, std::int64_t top, std::int64_t width, std::int64_t height, std::int64_t sourceX,
                    std::int64_t sourceY) const
    {
        gdi::bitBlt(target, saturated(x + left), saturated(y + top), saturated(width), saturated(height), image,
                    saturated(sourceX), saturated(sourceY), rop);
    }
};

// The largest value of the frame counter S for an effect. Effects that cover half the image stop
// at half the height or width. Effects 17 and 18 stop at the step, since they count S up by 1 from
// 0 to s.
std::int64_t boundOf(int effect, std::int64_t width, std::int64_t height, std::int64_t step)
{
    switch (effect) {
    case 5:
    case 11:
        return height / 2;
    case 6:
    case 12:
        return width / 2;
    case 3:
    case 4:
    case 9:
    case 10:
    case 14:
    case 16:
        return width;
    case 17:
    case 18:
        return step;
    default:
        return height;
    }
}

// Effect 15 (columns) and 16 (rows): pairs of bands sliding in from both
// ends, M running over the image's width (or height) in steps of s.
void drawBandPairs(int effect, const FrameCopier& copy, std::int64_t W, std::int64_t H, std::int64_t s, std::int64_t S)
{
    const std::int64_t limit = effect == 15 ? W : H;
    std::int64_t M = 0;
    bool last = false;
    while (!last) {
        // Each band's position is clamped to the limit on overshoot, and the pass ends after that
        // band. For example, with W 10 and s 4, first bands go at 0 and 8, second bands at 4 and
        // 10, and the loop then ends.
        if (M > limit) {
            M = limit;
            last = true;
        }
        // The first band of a pair copies the image's bottom S + 1 rows (or right S + 1 columns)
        // to the top (or left) edge; the second copies the top S rows (or left S columns) to the
        // opposite edge.
        if (effect == 15)
            copy(M, 0, s, S + 1, M, H - S);
        else
            copy(0, M, S + 1, s, W - S, M);
        M += s;
        if (M > limit) {
            M = limit;
            last = true;
        }
        if (effect == 15)
            copy(M, H - S, s, S, M, 0);
        else
            copy(W - S, M, S, s, 0, M);
        M += s;
    }
}

// Draws one frame for counter S. `s` is the band size and `last` marks the clamped final frame.
// The cases differ only in which rectangle of the image is copied where.
void drawFrame(int effect, const FrameCopier& copy, std::int64_t W, std::int64_t H, std::int64_t s, std::int64_t S,
               bool last)
{
    const std::int64_t W2 = W / 2, H2 = H / 2;
    switch (effect) {
    case 1:
        // Effects 1 to 4 reveal one band per frame at S, from the top, bottom, left and right
        // respectively.
        copy(0, S, W, s, 0, S);
        break;
    case 2:
        copy(0, H - S, W, s, 0, H - S);
        break;
    case 3:
        copy(S, 0, s, H, S, 0);
        break;
    case 4:
        copy(W - S, 0, s, H, W - S, 0);
        break;
    case 5:
        // Effects 5 and 6 reveal a band at S from one edge, plus the block of S rows (or columns)
        // at the opposite edge.
        copy(0, S, W, s, 0, S);
        copy(0, H - S, W, S, 0, H - S);
        break;
    case 6:
        copy(S, 0, s, H, S, 0);
        copy(W - S, 0, s, H, W - S, 0);
        break;
    case 7:
        // Effects 7 to 10 slide the image in: the rows or columns nearest the far edge are shown
        // at the near edge, growing with S.
        copy(0, 0, W, S + s, 0, H - S);
        break;
    case 8:
        copy(0, H - S, W, S, 0, 0);
        break;
    case 9:
        copy(0, 0, S + s, H, W - S, 0);
        break;
    case 10:
        copy(W - S, 0, S, H, 0, 0);
        break;
    case 11:
        // Effects 11 and 12 slide each half in from the middle: the first half moves out from the
        // centre line and the second half moves in from the far edge.
        copy(0, 0, W, S + s, 0, H2 - S);
        // With an odd height the lower half has one row more than the
        // slide's bound: the last frame lays the whole half in place.
        if (last && H % 2 != 0)
            copy(0, H2, W, H - H2, 0, H2);
        else
            copy(0, H - S, W, S, 0, H2);
        break;
    case 12:
        copy(0, 0, S + s, H, W2 - S, 0);
        if (last && W % 2 != 0)
            copy(W2, 0, W - W2, H, W2, 0);
        else
            copy(W - S, 0, S, H, W2, 0);
        break;
    case 13:
        // Effects 13 and 14 slide the two halves in from opposite edges.
        copy(0, 0, W2, S + s, 0, H - S);
        copy(W2, H - S, W, S, W2, 0);
        break;
    case 14:
        copy(0, 0, S + s, H2, W - S, 0);
        // The odd-height case matches effect 11: the last frame copies the whole lower half, one
        // row more than H2.
        copy(W - S, H2, S, (last && H % 2 != 0) ? H - H2 : H2, 0, H2);
        break;
    case 15:
    case 16:
        drawBandPairs(effect, copy, W, H, s, S);
        break;
    case 17:
        // Effects 17 and 18 draw every s-th one-pixel column or row starting at S; over S from 0
        // to s - 1, every line is drawn once.
        for (std::int64_t M = S; M < W; M += s)
            copy(M, 0, 1, H, M, 0);
        break;
    case 18:
        for (std::int64_t M = S; M < H; M += s)
            copy(0, M, W, 1, 0, M);
        break;
    default:
        break;
    }
}

std::mutex g_randomMutex;
std::uint32_t g_randomState = 1;

std::int64_t ceilDiv(std::int64_t numerator, std::int64_t denominator)
{
    // Rounds up for a positive denominator: C++ truncation already rounds negative quotients up,
    // so only positive remainders need the extra 1. For example, 7/3 gives 3 and -7/3 gives -2.
    // When framesLeft is 1, the step is the whole remaining difference.
    const std::int64_t quotient = numerator / denominator;
    return (numerator % denominator > 0) ? quotient + 1 : quotient;
}

// Steps n bytes toward their targets, three at a time; true when all got there.
bool stepBytes(std::uint8_t* current, const std::uint8_t* target, std::size_t n, std::int64_t framesLeft)
{
    bool reached = true;
    for (std::size_t i = 0; i < n; i += 3) {
        // A trailing group of fewer than 3 bytes is padded with dummy channels whose current and
        // target values are both 0, so they count as reached. For example, with n 4, the second
        // group steps byte 3 and two dummies.
        std::uint8_t spare[3] = {};
        std::uint8_t* c[3];
        std::uint8_t t[3];
        int d[3];
        for (std::size_t k = 0; k < 3; ++k) {
            const bool real = i + k < n;
            c[k] = real ? &current[i + k] : &spare[k];
            t[k] = real ? target[i + k] : 0;
            d[k] = int(ceilDiv(int(t[k]) - int(*c[k]), framesLeft));
        }
        // The call comes before `&& reached`, so every group is stepped even after an earlier one
        // fell short.
        reached = StepTowardColor(d[0], d[1], d[2], t[0], t[1], t[2], c[0], c[1], c[2]) && reached;
    }
    return reached;
}

// The bytes a fade steps: the colour table's red, green and blue, or the
// pixel bytes of every row (padding left alone).
template <class F>
void forEachFadedSpan(const LockedDib& dib, std::uint8_t* block, F&& f)
{
    const DibLayout& layout = dib.layout();
    // Palette images fade only the first 3 bytes of each colour-table entry. Direct-colour images
    // fade every pixel byte.
    if (layout.colourCount != 0) {
        for (std::uint32_t i = 0; i < layout.colourCount; ++i)
            f(block + layout.coloursOffset() + std::uint64_t(i) * layout.colourEntryBytes, 3);
        return;
    }
    // The pixel bytes of a row, rounded up to whole bytes. Width 5 gives 15 bytes at 24 bits and 3
    // bytes at 4 bits. The padding up to rowBytes is left alone.
    const std::uint64_t pixelBytes = (std::uint64_t(layout.width) * layout.bitCount + 7) / 8;
    for (std::int32_t y = 0; y < layout.height; ++y)
        f(block + layout.bitsOffset() + std::uint64_t(y) * layout.rowBytes, std::size_t(pixelBytes));
}

} // namespace

int StepTowardColor(int stepRed, int stepGreen, int stepBlue, std::uint8_t targetRed, std::uint8_t targetGreen,
                    std::uint8_t targetBlue, std::uint8_t* red, std::uint8_t* green, std::uint8_t* blue)
{
    const auto step = [](int d, std::uint8_t target, std::uint8_t* value) {
        int next = int(*value) + d;
        if (d < 0) {
            if (next < target)
                next = target;
            else if (next >= 256)
                next = 255;
        } else {
            if (next < 0)
                next = 0;
            else if (next > target)
                next = target;
        }
        *value = std::uint8_t(next);
        // A channel with step 0 counts as reached only when it already equals its target.
        return *value == target;
    };
    // The three channels are stepped in separate statements, so all of them move even when an
    // earlier one has not reached its target.
    const bool r = step(stepRed, targetRed, red);
    const bool g = step(stepGreen, targetGreen, green);
    const bool b = step(stepBlue, targetBlue, blue);
    return r && g && b ? 1 : 0;
}

int nextBlockRandom()
{
    std::lock_guard lock(g_randomMutex);
    // One linear congruential step; the state wraps modulo 2^32 as an unsigned value. Bits 16 to
    // 30 are returned, giving 0 to 32767. The mutex makes each caller advance the shared state
    // exactly once.
    g_randomState = g_randomState * 214013u + 2531011u;
    return int((g_randomState >> 16) & 0x7FFF);
}

int CDib::ShowEffect(int effect, DcHandle dc, int x, int y, int step, int delay, std::uint32_t rop)
{
    // Effect numbers outside 1 to 20 and negative delays are rejected before anything is drawn.
    // The fade takes the step as its frame count and is not subject to the step check below.
    if (effect < 1 || effect > 20 || delay < 0)
        return 0;
    if (effect == 20)
        return FadeIn(dc, x, y, step, delay);
    if (step < 1)
        return 0;
    if (effect == 19)
        return RevealBlocks(dc, x, y, step, delay, rop);

    const ImageContext image(*this, dc);
    if (!image)
        return 0;
    const std::int64_t W = GetWidth(), H = GetHeight(), s = step;
    const std::int64_t bound = boundOf(effect, W, H, s);
    // Effects 1 to 14 move S by a whole band each frame; effects 15 to 18 move it by 1.
    const std::int64_t increment = effect <= 14 ? s : 1;
    const FrameCopier copy{dc, image.dc(), x, y, rop};
    for (std::int64_t S = 0;; S += increment) {
        // An overshoot is clamped to the bound and draws one final frame. For example, with effect
        // 1, H 100 and s 30, the frames are S = 0, 30, 60, 90, 100.
        const bool last = S > bound;
        if (last)
            S = bound;
        drawFrame(effect, copy, W, H, s, S, last);
        WaitMs(std::uint32_t(delay));
        if (last)
            break;
    }
    return 1;
}

int CDib::RevealBlocks(DcHandle dc, int x, int y, int blockSize, int delay, std::uint32_t rop)
{
    if (blockSize < 1 || delay < 0)
        return 0;
    const std::int64_t W = GetWidth(), H = GetHeight(), b = blockSize;
    std::vector<std::pair<std::int32_t, std::int32_t>> blocks;
    try {
        // The block count is ceil(W/b) times ceil(H/b); for example, 10 by 7 with b 4 gives 6. A
        // reserve that throws returns 0 before anything is drawn.
        blocks.reserve(std::size_t(((W + b - 1) / b) * ((H + b - 1) / b)));
    } catch (const std::exception&) {
        return 0;
    }
    for (std::int64_t by = 0; by < H; by += b)
        for (std::int64_t bx = 0; bx < W; bx += b)
            blocks.emplace_back(std::int32_t(bx), std::int32_t(by));

    const ImageContext image(*this, dc);
    if (!image)
        return 0;
    const FrameCopier copy{dc, image.dc(), x, y, rop};
    // Each pass picks one of the n blocks not yet drawn, draws it, and moves the last undrawn
    // block into its place. Every block is therefore drawn exactly once, in random order.
    for (std::size_t n = blocks.size(); n > 0; --n) {
        const std::size_t chosen = std::size_t(nextBlockRandom()) % n;
        const auto [bx, by] = blocks[chosen];
        copy(bx, by, b, b, bx, by);
        blocks[chosen] = blocks[n - 1];
        WaitMs(std::uint32_t(delay));
    }
    return 1;
}

int CDib::FadeIn(DcHandle dc, int x, int y, int frames, int delay)
{
    if (delay < 0 || !gdi::findDc(dc))
        return 0;
    // The copy keeps the real picture as the goal, while m_hDib itself is blacked out and stepped
    // toward it. The copy stays owned by `target` until it is swapped in at the end.
    gdi::UniqueGlobal target(CopyGlobalHandle(m_hDib));
    const LockedDib picture(target.get());
    if (!picture.valid())
        return 0;
    const bool colourTable = picture.layout().colourCount != 0;
    {
        const LockedDib image(m_hDib);
        if (!image.valid())
            return 0;
        // The faded bytes of the live image are zeroed: the colour table for palette images, the
        // pixel bytes otherwise. The lock is scoped so it ends before the image's objects are
        // rebuilt.
        forEachFadedSpan(image, image.data(), [](std::uint8_t* bytes, std::size_t n) { std::fill_n(bytes, n, 0); });
    }
    // The objects are rebuilt from the changed block before every Draw, here and in each frame.
    RebuildGdiObjects();
    Draw(dc, x, y, gdi::SRCCOPY);

    // Palette fades step only the table, so each frame waits the full delay; direct-colour fades
    // wait a tenth, so delay 50 gives 5 ms.
    const std::uint32_t wait = std::uint32_t(colourTable ? delay : delay / 10);
    for (std::int64_t frame = 1;; ++frame) {
        // Frames left counts down and holds at 1. With frames 4, the values are 4, 3, 2, 1. At 1
        // each byte takes its whole remaining difference, so every byte reaches its goal in that
        // frame and the loop ends. A frame count of 0 or less jumps to the picture in one frame.
        const std::int64_t framesLeft = std::max<std::int64_t>(std::int64_t(frames) - (frame - 1), 1);
        bool reached = true;
        {
            const LockedDib image(m_hDib);
            if (!image.valid())
                return 0;
            const std::uint8_t* goal = picture.data();
            std::uint8_t* block = image.data();
            forEachFadedSpan(image, block, [&](std::uint8_t* bytes, std::size_t n) {
                // The goal byte is found at the same offset in the copy, which has the same layout
                // because it began as the same bytes.
                reached = stepBytes(bytes, goal + (bytes - block), n, framesLeft) && reached;
            });
        }
        RebuildGdiObjects();
        Draw(dc, x, y, gdi::SRCCOPY);
        WaitMs(wait);
        if (reached)
            break;
    }
    // The untouched copy becomes the image. By now the stepped block holds the same bytes, since
    // its faded bytes reached their goals and nothing else in it changed.
    FreeHandle();
    m_hDib = target.release();
    RebuildGdiObjects();
    return 1;
}

} // namespace imvertia
