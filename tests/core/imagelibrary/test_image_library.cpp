// The program's image library: loaded from the program folder, its JPEG
// messages shown to the operator as message boxes.
#include "core/imagelibrary/ImageLibrary.h"
#include "core/shell/ImageLibraryBoxes.h"
#include "core/shell/MessageBox.h"
#include "support/test_support.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace core;

namespace {

std::string nativePath(const QString& path)
{
    // encodeName converts the path to the local 8-bit file-name encoding, for the library's
    // std::string path arguments.
    return QFile::encodeName(path).toStdString();
}

TEST(ImageLibrary, JpegMessagesReachTheOperatorAsMessageBoxes)
{
    // The ScriptedDialogs object stays alive for the whole test. The next call routes the
    // library's messages to message boxes, which MessageBox::shown() then lists.
    ScriptedDialogs dialogs;
    showImageLibraryMessagesAsBoxes();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The library is loaded from the program folder in the build tree.
    platform::ImvertiaLibrary& library = imageLibrary(ProgramTree(QStringLiteral(CANDICAM_BINARY_DIR "/program")));

    // A good conversion says nothing.
    QImage picture(64, 48, QImage::Format_RGB32);
    // Each pixel's colour is derived from its coordinates, so the encoder gets varied content
    // rather than a flat picture.
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(x * 4, y * 5, (x * y) & 255));
    }
    ASSERT_TRUE(picture.save(dir.filePath(QStringLiteral("still.bmp")), "BMP"));
    // A result of 1 counts as success here. Otherwise lastError() is printed with the failure.
    ASSERT_EQ(library.bmpToJpg(nativePath(dir.filePath(QStringLiteral("still.bmp"))),
                               nativePath(dir.filePath(QStringLiteral("good.jpg"))), -1, 85),
              1)
        << library.lastError();
    // A successful conversion must not produce any box.
    EXPECT_TRUE(MessageBox::shown().isEmpty());

    struct Case {
        QByteArray content;
        QString title;
        MessageBox::Icon icon;
        QString libjpegText;
    };
    const QByteArray good = testsupport::readFile(dir.filePath(QStringLiteral("good.jpg")));
    // There are two kinds of damage. Text that is not a JPEG gives a fatal error box with the
    // critical icon. The good file with its last 64 bytes cut off gives a plain error box with no
    // icon.
    const Case cases[] = {
        {"not a JPEG at all", QStringLiteral("JPEG Fatal Error"), MessageBox::Icon::Critical,
         QStringLiteral("Not a JPEG file")},
        // Cut inside the picture data: decoded to the end with a warning.
        {good.left(good.size() - 64), QStringLiteral("JPEG Error"), MessageBox::Icon::None,
         QStringLiteral("Premature end of JPEG file")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        // The list is cleared for each case, so exactly one box is counted per conversion.
        MessageBox::clearShown();
        testsupport::writeFile(dir.filePath(QStringLiteral("damaged.jpg")), c.content);
        // The conversion's return value is ignored, because only the box it raises is checked.
        library.jpgToBmp(nativePath(dir.filePath(QStringLiteral("damaged.jpg"))),
                         nativePath(dir.filePath(QStringLiteral("out.bmp"))), 24);
        const auto shown = MessageBox::shown();
        ASSERT_EQ(shown.size(), 1);
        EXPECT_EQ(shown[0].title, c.title);
        EXPECT_EQ(shown[0].icon, c.icon);
        EXPECT_EQ(shown[0].buttons, MessageBox::Buttons(MessageBox::Ok));
        // The box text must contain the library's own message.
        EXPECT_TRUE(shown[0].text.contains(c.libjpegText)) << shown[0].text.toStdString();
    }
}

} // namespace
