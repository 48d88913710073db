// Transition effects: the frames each effect draws, the wait between them,
// the random blocks and the fade from black.
#include "imaging/DrawingFixtures.h"

#include "imaging/effects/Effects.h"
#include "imaging/effects/Timing.h"
#include "imaging/gdi/Blit.h"
#include "platform/imvertia/imvertia.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>

using namespace imvertia;
using namespace imagingtest;

namespace {

// Surface fill colour; a border pixel still holding it shows an effect stayed inside its area.
constexpr std::uint32_t kMarker = 0x0A0B0C;
// Margin kept around the picture in the strip test; every pixel of it must end as the marker.
constexpr int kBorder = 3;

// Time passes only when somebody waits.
class FakeClock final : public Clock {
public:
    std::uint64_t nowMs() override { return m_now; }
    // Sleeping jumps the time straight to the deadline and never moves it backwards, so each wait
    // costs exactly its delay.
    void sleepUntilMs(std::uint64_t deadline) override { m_now = std::max(m_now, deadline); }
    // Starts at 1000 so waited() can report the time passed by subtracting it.
    std::uint64_t m_now = 1000;
};

// Installs the fake clock and records the picture at every wait.
class EffectRecorder {
public:
    // Installs this clock and a frame hook that effects call at each wait with the delay; a frame
    // is recorded only when a surface was given. A newer recorder replaces the hook of an older
    // live one.
    explicit EffectRecorder(const Surface* surface = nullptr)
    {
        setClock(&m_clock);
        setFrameHook([this, surface](std::uint32_t delay) {
            delays.push_back(delay);
            if (surface)
                frames.push_back(surface->pixels());
        });
    }
    // Removes the hook and the clock so neither points at this recorder after it is gone.
    ~EffectRecorder()
    {
        setFrameHook({});
        setClock(nullptr);
    }
    // The hook captures this, so a copy would leave it pointing at the original.
    EffectRecorder(const EffectRecorder&) = delete;
    EffectRecorder& operator=(const EffectRecorder&) = delete;

    std::uint64_t waited() const { return m_clock.m_now - 1000; }

    std::vector<std::uint32_t> delays;
    std::vector<std::vector<std::uint32_t>> frames;

private:
    FakeClock m_clock;
};

std::uint32_t distinct(int x, int y)
{
    // Blue is always at least 9, so no pixel is zero and an XOR with the marker always changes it.
    return rgb(unsigned(17 * x + 3), unsigned(23 * y + 5), unsigned(x * y + 9));
}

// The picture at (kBorder, kBorder) of a surface kBorder larger on each side,
// the border in the marker colour.
std::vector<std::uint32_t> expectedFinal(int w, int h)
{
    // Size of the surface with the border added on each side.
    const int sw = w + 2 * kBorder, sh = h + 2 * kBorder;
    std::vector<std::uint32_t> pixels(std::size_t(sw * sh), kMarker);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            pixels[std::size_t((y + kBorder) * sw + x + kBorder)] = distinct(x, y);
    return pixels;
}

// Number of waits an effect makes: for effects 1 to 14, the distance it covers divided by the
// step, plus 2; for 15 and 16 that distance plus 2; otherwise the step plus 2. For example, effect
// 1 on 10 rows with step 4 gives 10/4 + 2 = 4.
std::size_t expectedFrames(int effect, int w, int h, int s)
{
    // Indexed by effect number; entry 0 is unused.
    const int halves[] = {0, h, h, w, w, h / 2, w / 2, h, h, w, w, h / 2, w / 2, h, w, h, w};
    if (effect <= 14)
        return std::size_t(halves[effect] / s + 2);
    if (effect <= 16)
        return std::size_t(halves[effect] + 2);
    return std::size_t(s + 2);
}

} // namespace

TEST(Effects, EveryStripEffectEndsOnThePictureWithTheBorderUntouched)
{
    struct Size {
        int w, h;
    };
    // Odd sizes, a 1×1 picture and a step of 20, larger than every side, test the strips' last
    // partial step.
    for (const Size size : {Size{8, 6}, Size{7, 5}, Size{5, 9}, Size{1, 1}})
        for (const int step : {1, 2, 3, 4, 20})
            for (int effect = 1; effect <= 18; ++effect) {
                const auto image = makeImage(size.w, size.h, 24, distinct);
                Surface surface(size.w + 2 * kBorder, size.h + 2 * kBorder, 32, kMarker);
                EffectRecorder recorder;
                // Arguments: effect, context, position, step, delay of 7 and raster operation; a
                // return of 1 means the effect ran.
                ASSERT_EQ(image->ShowEffect(effect, surface.dc(), kBorder, kBorder, step, 7, gdi::SRCCOPY), 1);
                const std::string where = "effect " + std::to_string(effect) + " on " + std::to_string(size.w) + "×"
                    + std::to_string(size.h) + " step " + std::to_string(step);
                ASSERT_EQ(surface.pixels(), expectedFinal(size.w, size.h)) << where;
                ASSERT_EQ(recorder.delays.size(), expectedFrames(effect, size.w, size.h, step)) << where;
                // Each wait advances the fake clock by the delay, so the total time equals 7 times
                // the number of waits.
                ASSERT_EQ(recorder.waited(), 7 * recorder.delays.size()) << where;
            }
}

TEST(Effects, WipeDrawsItsStripsAtEachStepAndOnceMoreAtTheBound)
{
    // Effect 1 on 10 rows with step 4: strips at 0, 4, 8 and again at 10.
    const auto image = makeImage(3, 10, 24, distinct);
    Surface surface(3, 10, 32, kMarker);
    EffectRecorder recorder(&surface);
    ASSERT_EQ(image->ShowEffect(1, surface.dc(), 0, 0, 4, 5, gdi::SRCCOPY), 1);
    ASSERT_EQ(recorder.frames.size(), 4u);
    // Counts the top rows whose first pixel is drawn; the wipe fills whole rows from the top.
    const auto rowsDrawn = [](const std::vector<std::uint32_t>& pixels) {
        int rows = 0;
        while (rows < 10 && pixels[std::size_t(rows * 3)] != kMarker)
            ++rows;
        return rows;
    };
    EXPECT_EQ(rowsDrawn(recorder.frames[0]), 4);
    EXPECT_EQ(rowsDrawn(recorder.frames[1]), 8);
    EXPECT_EQ(rowsDrawn(recorder.frames[2]), 10);
    // The last wait, made at the bound, shows no change from the frame before it.
    EXPECT_EQ(recorder.frames[3], recorder.frames[2]);

    // Effect 17 with step 4: every fourth column, then the next ones.
    const auto wide = makeImage(9, 2, 24, distinct);
    Surface lines(9, 2, 32, kMarker);
    EffectRecorder lineRecorder(&lines);
    // Effect 17 waits step + 2 = 6 times here, per expectedFrames.
    ASSERT_EQ(wide->ShowEffect(17, lines.dc(), 0, 0, 4, 0, gdi::SRCCOPY), 1);
    ASSERT_EQ(lineRecorder.frames.size(), 6u);
    std::string first;
    for (int x = 0; x < 9; ++x)
        first += lineRecorder.frames[0][std::size_t(x)] == kMarker ? '.' : '#';
    // In the first frame only the columns at 0, 4 and 8 are drawn.
    EXPECT_EQ(first, "#...#...#");
}

TEST(Effects, ArgumentsThatMakeNoEffectReturnAtOnce)
{
    const auto image = makeImage(4, 4, 24, distinct);
    Surface surface(4, 4, 32, kMarker);
    EffectRecorder recorder;
    struct Case {
        int effect, step, delay;
    };
    // Effect numbers outside 1 to 20, a step of 0 or less, and negative delays are each rejected.
    for (const Case c : {Case{0, 1, 0}, Case{21, 1, 0}, Case{-3, 1, 0}, Case{1, 0, 0}, Case{14, -2, 0}, Case{19, 0, 0},
                         Case{5, 1, -1}, Case{20, 3, -10}})
        EXPECT_EQ(image->ShowEffect(c.effect, surface.dc(), 0, 0, c.step, c.delay, gdi::SRCCOPY), 0)
            << c.effect << " " << c.step << " " << c.delay;
    EXPECT_EQ(image->ShowEffect(1, 0, 0, 0, 1, 0, gdi::SRCCOPY), 0) << "no context";
    // A rejected call waits on nothing and leaves every pixel at the marker.
    EXPECT_TRUE(recorder.delays.empty());
    EXPECT_EQ(surface.pixels(), std::vector<std::uint32_t>(16, kMarker));
}

TEST(Effects, StepTowardColorHoldsEachChannelAtItsTarget)
{
    struct Case {
        int d;
        std::uint8_t target, value, expected;
    };
    // The channel moves by d but stops at the target: 10 − 10 would pass 5, so it stays at 5,
    // while 0 + 3 falls short of 10 and ends at 3.
    for (const Case c : {Case{-10, 5, 10, 5}, Case{-3, 0, 10, 7}, Case{20, 15, 0, 15}, Case{3, 10, 0, 3},
                         Case{0, 9, 9, 9}, Case{-200, 0, 100, 0}, Case{255, 255, 200, 255}}) {
        std::uint8_t r = c.value, g = c.value, b = c.value;
        const int reached = StepTowardColor(c.d, c.d, c.d, c.target, c.target, c.target, &r, &g, &b);
        EXPECT_EQ(r, c.expected) << c.d << " " << int(c.target) << " " << int(c.value);
        // The return is 1 only when all three channels sit on their targets.
        EXPECT_EQ(reached, c.expected == c.target ? 1 : 0);
    }
    std::uint8_t r = 0, g = 5, b = 5;
    EXPECT_EQ(StepTowardColor(1, 0, 0, 5, 5, 5, &r, &g, &b), 0) << "one channel short";
}

TEST(Effects, FadeReachesThePictureInTheGivenFrames)
{
    const auto colour = [](int, int) { return rgb(200, 100, 0); };
    struct Case {
        int frames;
        std::vector<std::uint32_t> firstPixelPerFrame;
    };
    const Case cases[] = {
        {3, {rgb(67, 34, 0), rgb(134, 67, 0), rgb(200, 100, 0)}},
        {1, {rgb(200, 100, 0)}},
        {0, {rgb(200, 100, 0)}},
        {-5, {rgb(200, 100, 0)}},
    };
    for (const Case& c : cases) {
        const auto image = makeImage(3, 2, 24, colour);
        // Two rows of 3 pixels at 3 bytes each, which is 9, padded to 12 bytes per row.
        const std::vector<std::uint8_t> before(image->GetBits(), image->GetBits() + 2 * 12);
        Surface surface(3, 2, 32, kMarker);
        EffectRecorder recorder(&surface);
        ASSERT_EQ(image->ShowEffect(20, surface.dc(), 0, 0, c.frames, 45, gdi::SRCCOPY), 1);
        std::vector<std::uint32_t> seen;
        for (const auto& frame : recorder.frames)
            seen.push_back(frame[0]);
        EXPECT_EQ(seen, c.firstPixelPerFrame) << c.frames << " frames";
        // For a true-colour image each wait lasts a tenth of the delay: 45 gives 4.
        EXPECT_EQ(recorder.delays, (std::vector<std::uint32_t>(seen.size(), 4)))
            << "a tenth of the delay for true colour";
        // After fading, the bits must be the original picture again.
        EXPECT_EQ(std::vector<std::uint8_t>(image->GetBits(), image->GetBits() + 2 * 12), before)
            << "the image is the picture again";
    }

    // An image with a colour table fades its table and waits the whole delay.
    const auto indexed = makeImage(3, 2, 8, colour);
    Surface surface(3, 2, 32, kMarker);
    EffectRecorder recorder(&surface);
    // Two frames with a colour table: 100 and 50 in the first, the full colour in the second, and
    // each wait uses the whole 45.
    ASSERT_EQ(indexed->FadeIn(surface.dc(), 0, 0, 2, 45), 1);
    ASSERT_EQ(recorder.frames.size(), 2u);
    EXPECT_EQ(recorder.frames[0][0], rgb(100, 50, 0));
    EXPECT_EQ(recorder.frames[1][0], rgb(200, 100, 0));
    EXPECT_EQ(recorder.delays, (std::vector<std::uint32_t>{45, 45}));
}

TEST(Effects, FadeStartsFromBlack)
{
    // White in 255 frames moves one level a frame: the first frame shows 1.
    const auto image = makeImage(2, 2, 24, [](int, int) { return rgb(255, 255, 255); });
    Surface surface(2, 2, 32, kMarker);
    EffectRecorder recorder(&surface);
    // With a delay of 0, 255 frames still give 255 waits; the value after frame k is k.
    ASSERT_EQ(image->FadeIn(surface.dc(), 0, 0, 255, 0), 1);
    ASSERT_EQ(recorder.frames.size(), 255u);
    EXPECT_EQ(recorder.frames[0][0], rgb(1, 1, 1));
    EXPECT_EQ(recorder.frames[254][0], rgb(255, 255, 255));
}

namespace {

// Which block of `size` each frame revealed, from the pictures recorded with
// SRCINVERT over the marker: the pixels that changed since the last frame.
std::vector<std::pair<int, int>> revealedBlocks(const EffectRecorder& recorder, int surfaceWidth, int w, int h, int b,
                                                std::vector<std::uint32_t> previous)
{
    // For each frame, the pixels that changed since the one before must form exactly one block
    // clipped to the picture; any other pattern returns an empty list, which the caller's size
    // check catches.
    std::vector<std::pair<int, int>> order;
    for (const auto& frame : recorder.frames) {
        std::set<std::pair<int, int>> changedBlocks;
        std::size_t changed = 0;
        for (std::size_t i = 0; i < frame.size(); ++i)
            if (frame[i] != previous[i]) {
                const int x = int(i) % surfaceWidth, y = int(i) / surfaceWidth;
                // Rounds a pixel down to its block's corner: with b = 3, pixel (9,6) belongs to
                // block (9,6).
                changedBlocks.insert({x / b * b, y / b * b});
                ++changed;
            }
        if (changedBlocks.size() != 1)
            return {};
        const auto [bx, by] = *changedBlocks.begin();
        // Right and bottom blocks are clipped: block (9,6) of a 10×7 picture holds min(3,1) ×
        // min(3,1) = 1 pixel.
        const std::size_t blockPixels = std::size_t(std::min(b, w - bx) * std::min(b, h - by));
        if (changed != blockPixels)
            return {};
        order.push_back({bx, by});
        previous = frame;
    }
    return order;
}

} // namespace

TEST(Effects, RandomBlocksDrawEveryBlockExactlyOnce)
{
    // 10×7 in blocks of 3: 4 columns and 3 rows, the right and bottom ones
    // partial. SRCINVERT would undo a block drawn twice.
    const int w = 10, h = 7, b = 3;
    const auto image = makeImage(w, h, 24, distinct);
    Surface surface(w + 2, h + 2, 32, kMarker);
    EffectRecorder recorder(&surface);
    // 4 columns × 3 rows of blocks give 12 frames, each with a wait of 9.
    ASSERT_EQ(image->ShowEffect(19, surface.dc(), 0, 0, b, 9, gdi::SRCINVERT), 1);
    ASSERT_EQ(recorder.frames.size(), 12u);
    EXPECT_EQ(recorder.waited(), 12u * 9u);
    const auto order = revealedBlocks(recorder, w + 2, w, h, b, std::vector<std::uint32_t>((w + 2) * (h + 2), kMarker));
    ASSERT_EQ(order.size(), 12u) << "each frame reveals one whole block";
    const std::set<std::pair<int, int>> distinctBlocks(order.begin(), order.end());
    EXPECT_EQ(distinctBlocks.size(), 12u) << "no block twice";
    const std::vector<std::uint32_t> final = surface.pixels();
    for (int y = 0; y < h + 2; ++y)
        for (int x = 0; x < w + 2; ++x)
            ASSERT_EQ(final[std::size_t(y * (w + 2) + x)], x < w && y < h ? (distinct(x, y) ^ kMarker) : kMarker)
                << x << "," << y;

    // The generator goes on: a second run shows another order.
    surface.fill(kMarker);
    EffectRecorder again(&surface);
    // The second run continues from where the random sequence stopped, so its order of blocks
    // differs.
    ASSERT_EQ(image->RevealBlocks(surface.dc(), 0, 0, b, 0, gdi::SRCINVERT), 1);
    const auto second = revealedBlocks(again, w + 2, w, h, b, std::vector<std::uint32_t>((w + 2) * (h + 2), kMarker));
    ASSERT_EQ(second.size(), 12u);
    EXPECT_NE(second, order);
}

TEST(Effects, RandomBlocksComeInTheSameOrderInEveryProcess)
{
    const auto run = [] {
        std::string output;
        // IMAGING_BLOCK_ORDER runs as a separate process; a failed start or a non-zero exit status
        // yields an empty string.
        FILE* pipe = popen(IMAGING_BLOCK_ORDER, "r");
        if (!pipe)
            return output;
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe))
            output += buffer;
        return pclose(pipe) == 0 ? output : std::string();
    };
    const std::string first = run();
    EXPECT_FALSE(first.empty());
    // Two fresh processes must print the same text, 20 lines long.
    EXPECT_EQ(run(), first);
    EXPECT_EQ(std::count(first.begin(), first.end(), '\n'), 20) << first;
}

TEST(Effects, PaintJpg4PlaysTheEffectOfAJpegFile)
{
    TempDir dir;
    writeFile(dir.file("in.bmp"), makeBmpOfDepth(8, 8, 24, [](int, int) { return rgb(128, 128, 128); }));
    const std::string jpeg = dir.file("in.jpg");
    ASSERT_EQ(BmpToJpg(dir.file("in.bmp").c_str(), jpeg.c_str(), 1, 90), 1);
    Surface surface(8, 8, 32, kMarker);
    const ImvDC dc = reinterpret_cast<ImvDC>(surface.dc());
    EffectRecorder recorder;
    // Effect 3 on an 8×8 picture with step 2 waits 8/2 + 2 = 6 times.
    EXPECT_EQ(PaintJPG4(jpeg.c_str(), dc, 3, 0, 0, 2, 10, IMV_SRCCOPY), 1);
    EXPECT_EQ(recorder.delays.size(), 6u);
    EXPECT_NE(surface.at(7, 7), kMarker);
    // Effect 21, a null context and a missing file each return 0.
    EXPECT_EQ(PaintJPG4(jpeg.c_str(), dc, 21, 0, 0, 2, 10, IMV_SRCCOPY), 0);
    EXPECT_EQ(PaintJPG4(jpeg.c_str(), nullptr, 3, 0, 0, 2, 10, IMV_SRCCOPY), 0);
    EXPECT_EQ(PaintJPG4(dir.file("none.jpg").c_str(), dc, 3, 0, 0, 2, 10, IMV_SRCCOPY), 0);
}

TEST(Effects, WaitMsWaitsOnTheClock)
{
    EffectRecorder recorder;
    // A zero wait still reaches the hook with 0 but adds no time.
    WaitMs(0);
    WaitMs(25);
    EXPECT_EQ(recorder.waited(), 25u);
    EXPECT_EQ(recorder.delays, (std::vector<std::uint32_t>{0, 25}));
}
