/*
 * Checks two geometry models of the photo desk without any widgets: the crop rectangle that the
 * operator moves and resizes over a grabbed still, and the fit of a picture into a box. Most crop
 * cases start from grabbedRectangle, so positions are twips inside a 4780 x 3600 container with
 * the frame already grabbed. Each table row gives a start, an input, and the position or size
 * expected after it. Several tests send a move with no button before the press, so the pointer
 * state the press starts from is already set.
 */
#include "core/photos/CropRectangle.h"
#include "core/photos/PictureFit.h"

#include <gtest/gtest.h>

using core::CropRectangle;
using Key = CropRectangle::Key;
using KeyResult = CropRectangle::KeyResult;

namespace {

// The frame box after a grab: 20 twips narrower than the preview.
CropRectangle grabbedRectangle(float left, float top, float width = 2250, float height = 3150)
{
    // setContainer comes first so the later resize and move are judged against the frame box.
    // setFrameGrabbed comes last, since the not-grabbed case below shows the mouse moves nothing
    // before it.
    CropRectangle crop;
    crop.setContainer(4780, 3600);
    crop.resize(width, height);
    crop.moveTo(left, top);
    crop.setFrameGrabbed();
    return crop;
}

TEST(CropRectangle, KeysStepThirtyTwipsUntilAnEdgeIsReached)
{
    struct Case {
        float left, top;
        Key key;
        bool saveEnabled;
        KeyResult result;
        float newLeft, newTop;
    };
    // A step is a full 30 twips whenever the edge is not yet at the container's bound, even if it
    // overshoots: left 10 goes to -20, and top 440 goes to 470, whose bottom 3620 passes 3600.
    // Once flush (left 0; top 450 with 450 + 3150 = 3600; left 2530 with 2530 + 2250 = 4780) the
    // key does nothing. Enter saves only when saves are enabled; any other key is ignored.
    const Case cases[] = {
        {10, 100, Key::Left, false, KeyResult::Moved, -20, 100}, // one step past the edge
        {0, 100, Key::Left, false, KeyResult::Nothing, 0, 100},
        {100, 10, Key::Up, false, KeyResult::Moved, 100, -20},
        {100, 0, Key::Up, false, KeyResult::Nothing, 100, 0},
        {2520, 100, Key::Right, false, KeyResult::Moved, 2550, 100},   // right edge 4770 < 4780
        {2530, 100, Key::Right, false, KeyResult::Nothing, 2530, 100}, // flush
        {100, 440, Key::Down, false, KeyResult::Moved, 100, 470},
        {100, 450, Key::Down, false, KeyResult::Nothing, 100, 450},
        {100, 100, Key::Enter, true, KeyResult::Save, 100, 100},
        {100, 100, Key::Enter, false, KeyResult::Nothing, 100, 100},
        {100, 100, Key::Other, true, KeyResult::Nothing, 100, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "left " << c.left << " top " << c.top << " key " << int(c.key));
        CropRectangle crop = grabbedRectangle(c.left, c.top);
        EXPECT_EQ(crop.keyDown(c.key, c.saveEnabled), c.result);
        EXPECT_FLOAT_EQ(crop.left(), c.newLeft);
        EXPECT_FLOAT_EQ(crop.top(), c.newTop);
        // Keys never resize: the width stays at grabbedRectangle's 2250.
        EXPECT_FLOAT_EQ(crop.width(), 2250);
    }
}

TEST(CropRectangle, DragIsClampedAtEveryEdge)
{
    struct Case {
        float width, dx, dy;
        float newLeft, newTop;
    };
    // Each drag starts at (720, 240) and moves the pointer by (dx, dy) twips. The result is
    // clamped to 0 .. 4780 - width across and 0 .. 3600 - 3150 = 450 down. For the 5250-wide
    // rectangle no left value fits both bounds, and the right bound wins: 4780 - 5250 = -470.
    const Case cases[] = {
        {2250, 300, 60, 1020, 300}, // inside: follows the pointer
        {2250, -5000, 0, 0, 240},   // left edge
        {2250, 5000, 0, 2530, 240}, // right edge flush: 4780 - 2250
        {2250, 0, -5000, 720, 0},   // top edge
        {2250, 0, 5000, 720, 450},  // bottom edge flush: 3600 - 3150
        {5250, 200, 0, -470, 240},  // wider than the box: flush right, negative left
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "dx " << c.dx << " dy " << c.dy);
        CropRectangle crop = grabbedRectangle(720, 240, c.width);
        // (1000, 1000) lies inside the rectangle, far from its bottom-right corner, so the press
        // below starts a drag rather than a resize.
        crop.mouseMove(CropRectangle::NoButton, 1000, 1000); // off the grip
        crop.mouseDown(CropRectangle::LeftButton, 1000, 1000);
        EXPECT_EQ(crop.border(), CropRectangle::Border::Dragging);
        crop.mouseMove(CropRectangle::LeftButton, 1000 + c.dx, 1000 + c.dy);
        EXPECT_FLOAT_EQ(crop.left(), c.newLeft);
        EXPECT_FLOAT_EQ(crop.top(), c.newTop);
        EXPECT_FLOAT_EQ(crop.width(), c.width);
        // Releasing returns the border to Resting, whatever the clamp did.
        crop.mouseUp();
        EXPECT_EQ(crop.border(), CropRectangle::Border::Resting);
    }
}

TEST(CropRectangle, MovesOnlyWithTheLeftButtonAloneAfterTheFirstGrab)
{
    // Without setFrameGrabbed the rectangle stays at its starting place (720, 240), even under a
    // left-button drag.
    CropRectangle notGrabbed;
    notGrabbed.setContainer(4800, 3600);
    notGrabbed.mouseDown(CropRectangle::LeftButton, 1000, 1000);
    notGrabbed.mouseMove(CropRectangle::LeftButton, 1300, 1100);
    EXPECT_FLOAT_EQ(notGrabbed.left(), 720);
    EXPECT_FLOAT_EQ(notGrabbed.top(), 240);

    // With the right button held, alone or with the left, the move after a left press changes
    // nothing; only LeftButton alone drags.
    for (int buttons : {int(CropRectangle::RightButton), CropRectangle::LeftButton | CropRectangle::RightButton}) {
        CropRectangle crop = grabbedRectangle(720, 240);
        crop.mouseDown(CropRectangle::LeftButton, 1000, 1000);
        crop.mouseMove(buttons, 1300, 1100);
        EXPECT_FLOAT_EQ(crop.left(), 720) << buttons;
    }

    // A press outside the rectangle and off the grip starts nothing.
    CropRectangle crop = grabbedRectangle(720, 240);
    crop.mouseDown(CropRectangle::LeftButton, 100, 100);
    EXPECT_EQ(crop.border(), CropRectangle::Border::Resting);
    crop.mouseMove(CropRectangle::LeftButton, 400, 400);
    EXPECT_FLOAT_EQ(crop.left(), 720);
}

TEST(CropRectangle, GripIsASquareOfHundredTwentyTwipsOnTheCorner)
{
    // Corner at (2970, 3390).
    struct Case {
        float x, y;
        CropRectangle::Pointer pointer;
    };
    // The grip is the open square of side 120 centred on the corner, so a point must lie less than
    // 60 twips from it on both axes. 2911 and 3029 are 59 away and count; 2910 and 3450 are 60
    // away and do not.
    const Case cases[] = {
        {2970, 3390, CropRectangle::Pointer::ResizeGrip}, {2911, 3331, CropRectangle::Pointer::ResizeGrip},
        {3029, 3449, CropRectangle::Pointer::ResizeGrip}, {2910, 3390, CropRectangle::Pointer::Arrow}, // strict bounds
        {2970, 3450, CropRectangle::Pointer::Arrow},      {1000, 1000, CropRectangle::Pointer::Arrow},
    };
    for (const Case& c : cases) {
        CropRectangle crop = grabbedRectangle(720, 240);
        crop.mouseMove(CropRectangle::NoButton, c.x, c.y);
        EXPECT_EQ(crop.pointer(), c.pointer) << c.x << "," << c.y;
    }
}

TEST(CropRectangle, ResizeByTheGripKeepsTheCornerAndTheRatio)
{
    struct Case {
        float dy;
        float height, width;
    };
    // Only dy matters: the new height is 3150 + dy, and the width is that height times 0.7046,
    // while the 500 twips across are ignored, so -1500 gives 1650 by about 1163. The bottom is not
    // clamped: 3150 + 300 = 3450 ends at 3690, past 3600. A height that would fall to 120 or below
    // (-3030 gives 120, -3100 gives 50) leaves both sides as they were.
    const Case cases[] = {
        {-1500, 1650, 1650 * 0.7046f}, {300, 3450, 3450 * 0.7046f}, // not limited by the frame box
        {-3000, 150, 150 * 0.7046f},   {-3030, 3150, 2000},         // would reach 120: unchanged
        {-3100, 3150, 2000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dy);
        // A settings ratio other than 0.7046: the drag imposes its own.
        CropRectangle crop = grabbedRectangle(720, 240, 2000, 3150);
        // The corner is at 720 + 2000 = 2720 across and 240 + 3150 = 3390 down; 10 twips in stays
        // on the grip.
        const float cornerX = 2720 - 10; // inside the rectangle, on the grip
        const float cornerY = 3390 - 10;
        crop.mouseMove(CropRectangle::NoButton, cornerX, cornerY);
        ASSERT_EQ(crop.pointer(), CropRectangle::Pointer::ResizeGrip);
        crop.mouseDown(CropRectangle::LeftButton, cornerX, cornerY);
        crop.mouseMove(CropRectangle::LeftButton, cornerX + 500, cornerY + c.dy);
        EXPECT_FLOAT_EQ(crop.height(), c.height);
        EXPECT_FLOAT_EQ(crop.width(), c.width);
        EXPECT_FLOAT_EQ(crop.left(), 720) << "a resize, not a move";
        EXPECT_FLOAT_EQ(crop.top(), 240);
        EXPECT_EQ(crop.pointer(), CropRectangle::Pointer::ResizeGrip);
    }
}

TEST(CropRectangle, RightPressOnTheGripDragsNothing)
{
    CropRectangle crop = grabbedRectangle(720, 240);
    crop.mouseMove(CropRectangle::NoButton, 2970, 3390);
    // A right press on the grip still enters Dragging, yet the right-button move after it neither
    // resizes nor moves. After release the pointer is back to Arrow.
    crop.mouseDown(CropRectangle::RightButton, 2970, 3390);
    EXPECT_EQ(crop.border(), CropRectangle::Border::Dragging);
    crop.mouseMove(CropRectangle::RightButton, 2500, 2000);
    EXPECT_FLOAT_EQ(crop.height(), 3150);
    EXPECT_FLOAT_EQ(crop.width(), 2250);
    EXPECT_FLOAT_EQ(crop.left(), 720);
    crop.mouseUp();
    EXPECT_EQ(crop.border(), CropRectangle::Border::Resting);
    EXPECT_EQ(crop.pointer(), CropRectangle::Pointer::Arrow);
}

TEST(PictureFit, KeepsProportionsAndNeverEnlarges)
{
    // The cases show the rule: scale by the smaller of box over picture on both axes, but never
    // above 1. For 2000 x 7200, 2625 / 2000 is 1.31 and 3600 / 7200 is 0.5, so 0.5 gives 1000 x
    // 3600. For 1800 x 2400 both ratios exceed 1, so the size is kept.
    const QSizeF box(2625, 3600);
    struct Case {
        QSizeF picture, fitted;
    };
    const Case cases[] = {
        {{5370, 6615}, {2625, 2625.0 * 6615 / 5370}}, // larger in both, box taller for its width
        {{9000, 6000}, {2625, 1750}},                 // larger in both, wide
        {{1800, 2400}, {1800, 2400}},                 // smaller: natural size
        {{2000, 7200}, {1000, 3600}},                 // taller only
        {{9000, 1500}, {2625, 437.5}},                // wider only
        {{2625, 3000}, {2625, 3000}},                 // as wide as the box
        {{2625, 4000}, {2362.5, 3600}},               // as wide as the box and taller
        {{1000, 3600}, {1000, 3600}},                 // as high as the box
        {{2625, 3600}, {2625, 3600}},
    };
    for (const Case& c : cases) {
        const QSizeF fitted = core::fitPicture(c.picture, box);
        EXPECT_NEAR(fitted.width(), c.fitted.width(), 0.01) << c.picture.width() << "x" << c.picture.height();
        EXPECT_NEAR(fitted.height(), c.fitted.height(), 0.01) << c.picture.width() << "x" << c.picture.height();
    }
    // An empty picture yields the box itself rather than a zero or undefined scale.
    EXPECT_EQ(core::fitPicture(QSizeF(0, 0), box), box);
}

} // namespace
