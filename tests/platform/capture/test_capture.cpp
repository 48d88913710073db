/*
 * Tests the capture sources: a generated bar pattern, a still picture read from a file, the
 * sources that stand for no usable camera, and the factory that picks one from a setting string.
 * Each test connects a source before setting scaling and preview, then reads currentFrame(). Frame
 * size is checked exactly, and content is checked by sampling pixels at the centres of known
 * areas. near() gives stretched pictures room for smoothing. The no-camera test runs every failing
 * setting through the same sequence of calls and expects each call to do nothing harmful.
 */
#include "platform/capture/CaptureSourceFactory.h"
#include "platform/capture/ImageFileSource.h"
#include "platform/capture/PatternSource.h"
#include "platform/capture/V4l2Source.h"
#include "support/test_support.h"

#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace platform::capture;

namespace {

// Colours are compared with a little room for the smoothing of the stretch.
::testing::AssertionResult near(const QColor& actual, const QColor& expected)
{
    // Distance is the sum of the three channel differences, for example (10,120,200) against
    // (12,118,203) gives 2+2+3 = 7, which fails the limit of 6.
    const int distance = qAbs(actual.red() - expected.red()) + qAbs(actual.green() - expected.green())
        + qAbs(actual.blue() - expected.blue());
    if (distance <= 6)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual.name().toStdString() << " is not " << expected.name().toStdString();
}

// An ASSERT here only returns from this helper, so a failed connect is reported but the calling
// test carries on.
void startPreview(CaptureSource& source)
{
    ASSERT_TRUE(source.connectDriver());
    source.setScale(true);
    source.setPreviewRate(66);
    source.setPreview(true);
}

TEST(PatternSource, ScaledPreviewShowsTheBarsAtWindowSize)
{
    PatternSource source;
    EXPECT_EQ(source.describe().name, QStringLiteral("Test pattern"));
    // Capabilities are only known after connectDriver, so the frame size is an invalid QSize until
    // then.
    EXPECT_FALSE(source.capabilities().frameSize.isValid()) << "nothing is known before connecting";
    startPreview(source);
    EXPECT_EQ(source.capabilities().frameSize, QSize(640, 480));
    EXPECT_EQ(source.previewRate(), 66);

    const QImage frame = source.currentFrame();
    // The preview is always window sized (320x240), whatever the native 640x480 size and whether
    // or not scaling is on.
    ASSERT_EQ(frame.size(), QSize(320, 240));
    const auto& bars = PatternSource::barColours();
    // Stretched to 320 pixels the bars are 40 wide, so i*40+20 samples the middle of bar i, away
    // from the smoothed edges.
    for (int i = 0; i < bars.size(); ++i)
        EXPECT_TRUE(near(frame.pixelColor(i * 40 + 20, 80), bars[i])) << "bar " << i;
}

TEST(PatternSource, UnscaledPreviewShowsTheTopLeftAtNativeSize)
{
    PatternSource source;
    ASSERT_TRUE(source.connectDriver());
    source.setScale(false);
    source.setPreview(true);
    const QImage frame = source.currentFrame();
    ASSERT_EQ(frame.size(), QSize(320, 240));
    // 80-pixel bars: the window holds the first four.
    const auto& bars = PatternSource::barColours();
    // Without scaling nothing is smoothed, so exact colours are compared at the bar centres x =
    // 40, 120, 200 and 280.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(frame.pixelColor(i * 80 + 40, 100), bars[i]) << "bar " << i;
}

TEST(PatternSource, EveryRefreshIsANewPicture)
{
    PatternSource source;
    startPreview(source);
    int changes = 0;
    // refresh() is expected to emit frameChanged exactly once and to produce a picture that
    // differs from the previous one.
    QObject::connect(&source, &CaptureSource::frameChanged, [&] { ++changes; });
    const QImage first = source.currentFrame();
    ASSERT_TRUE(source.refresh());
    EXPECT_EQ(changes, 1);
    EXPECT_NE(source.currentFrame(), first);
}

TEST(PatternSource, ReleaseEmptiesThePicture)
{
    PatternSource source;
    startPreview(source);
    // release() disconnects and stops the preview, after which the frame is null and refresh()
    // reports failure.
    source.release();
    EXPECT_FALSE(source.connected());
    EXPECT_FALSE(source.previewing());
    EXPECT_TRUE(source.currentFrame().isNull());
    EXPECT_FALSE(source.refresh());
}

TEST(ImageFileSource, ShowsThePictureStretched)
{
    QTemporaryDir dir;
    // Left half (x 0..31) one colour, right half another. Stretched five times to 320 pixels, the
    // boundary falls at x=160, so x=40 and x=280 lie well inside each half.
    QImage picture(64, 48, QImage::Format_RGB888);
    picture.fill(QColor(10, 120, 200));
    // The temporary QPainter ends painting when it is destroyed at the end of this statement,
    // before the picture is saved.
    QPainter(&picture).fillRect(32, 0, 32, 48, QColor(200, 30, 30));
    const QString path = dir.filePath(QStringLiteral("face.png"));
    ASSERT_TRUE(picture.save(path));

    ImageFileSource source(path);
    // A file source is described by the file name alone, without its folder.
    EXPECT_EQ(source.describe().name, QStringLiteral("face.png"));
    startPreview(source);
    const QImage frame = source.currentFrame();
    ASSERT_EQ(frame.size(), QSize(320, 240));
    EXPECT_TRUE(near(frame.pixelColor(40, 120), QColor(10, 120, 200)));
    EXPECT_TRUE(near(frame.pixelColor(280, 120), QColor(200, 30, 30)));
}

// Every way of having no usable camera: the source stays unconnected, the
// preview can be switched on without effect and the picture stays empty.
TEST(CaptureSource, NoUsableCameraGivesAnEmptyBox)
{
    QTemporaryDir dir;
    // A file that exists but holds no picture data, to test the path where decoding fails.
    testsupport::writeFile(dir.filePath(QStringLiteral("broken.jpg")), "not a picture");
    const QList<QString> choices = {
        QStringLiteral("none"),
        QStringLiteral("v4l2:") + dir.filePath(QStringLiteral("video9")), // missing device
        QStringLiteral("v4l2:/dev/null"),                                 // not a video device
        QStringLiteral("file:") + dir.filePath(QStringLiteral("missing.jpg")),
        QStringLiteral("file:") + dir.filePath(QStringLiteral("broken.jpg")),
        QStringLiteral("camera-of-the-future"),
    };
    for (const QString& choice : choices) {
        // Labels every failure inside the loop with the setting being tried.
        SCOPED_TRACE(choice.toStdString());
        auto source = makeCaptureSource(choice);
        // The factory returns a source even for an unknown setting, so each failure shows up in
        // the source's behaviour rather than as a null pointer.
        ASSERT_TRUE(source);
        EXPECT_FALSE(source->connectDriver());
        EXPECT_FALSE(source->capabilities().frameSize.isValid());
        source->setScale(true);
        // Turning preview on must not take effect while unconnected: previewing() stays false.
        source->setPreview(true);
        EXPECT_FALSE(source->previewing());
        EXPECT_FALSE(source->refresh());
        EXPECT_TRUE(source->currentFrame().isNull());
        // release() on a source that never connected is still called, to show it needs no
        // connection.
        source->release();
    }
}

TEST(CaptureSourceFactory, ChoosesTheSourceByItsSetting)
{
    // The text after "v4l2:" becomes the device path.
    auto device = makeCaptureSource(QStringLiteral("v4l2:/dev/video3"));
    auto* v4l2 = qobject_cast<V4l2Source*>(device.get());
    ASSERT_TRUE(v4l2);
    EXPECT_EQ(v4l2->devicePath(), QStringLiteral("/dev/video3"));

    // An empty setting falls back to a V4l2Source on the default device, which is some /dev/video
    // path.
    auto byDefault = makeCaptureSource(QString());
    auto* first = qobject_cast<V4l2Source*>(byDefault.get());
    ASSERT_TRUE(first);
    EXPECT_EQ(first->devicePath(), defaultVideoDevice());
    EXPECT_TRUE(defaultVideoDevice().startsWith(QStringLiteral("/dev/video")));

    // Settings are trimmed and compared without case, so " Pattern " picks the pattern source.
    // qobject_cast yields null for a source of any other type.
    EXPECT_TRUE(qobject_cast<PatternSource*>(makeCaptureSource(QStringLiteral(" Pattern ")).get()));
    EXPECT_TRUE(qobject_cast<ImageFileSource*>(makeCaptureSource(QStringLiteral("file:/x.jpg")).get()));
    EXPECT_TRUE(qobject_cast<NoneSource*>(makeCaptureSource(QStringLiteral("none")).get()));
}

} // namespace
