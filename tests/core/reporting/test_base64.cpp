/*
 * Checks clsB64's encoding against the RFC 4648 vectors and its file reading. fileText encodes a
 * whole file onto one line. Load and fileText report a missing or empty file through an error
 * text.
 */
#include "core/reporting/clsB64.h"
#include "support/test_support.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using core::clsB64;

namespace {

// Runs both steps of the encoder, Encode then ByteArrayToString, and checks that the text matches
// the code as Latin-1.
QString encoded(const QByteArray& bytes)
{
    const clsB64 b64;
    QByteArray code;
    b64.Encode(bytes, code);
    QString text;
    b64.ByteArrayToString(code, text);
    EXPECT_EQ(text.toLatin1(), code) << "the text is the code, character for character";
    return text;
}

TEST(Base64Test, Rfc4648Vectors)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(encoded(QByteArray(c.in)), QString::fromLatin1(c.out)) << c.in;

    // Both ends of the alphabet.
    EXPECT_EQ(encoded(QByteArray("\xfb\xff\xbf", 3)), "+/+/");
    EXPECT_EQ(encoded(QByteArray(3, '\0')), "AAAA");
}

TEST(Base64Test, WholeLargeFileOnOneLine)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("photo.jpg"));
    // 300000 is a multiple of three, so the text is exactly 400000 characters with no '=' padding.
    QByteArray bytes(300000, '\0');
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((i * 7919) >> 3);
    testsupport::writeFile(path, bytes);

    QString error;
    const auto text = clsB64().fileText(path, &error);
    ASSERT_TRUE(text.has_value()) << error.toStdString();
    EXPECT_EQ(text->size(), 400000);
    EXPECT_FALSE(text->contains(u'\n'));
    EXPECT_FALSE(text->contains(u'\r'));
    EXPECT_FALSE(text->contains(u'='));
    EXPECT_EQ(QByteArray::fromBase64(text->toLatin1()), bytes);
    EXPECT_EQ(clsB64().fileText(path), text) << "same file, same text";
}

TEST(Base64Test, LoadFailures)
{
    QTemporaryDir dir;
    const clsB64 b64;
    QByteArray bytes("kept");
    QString error;
    EXPECT_FALSE(b64.Load(dir.filePath(QStringLiteral("missing.jpg")), bytes, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("missing.jpg")));
    // A failed Load leaves the caller's buffer as it was.
    EXPECT_EQ(bytes, "kept");

    const QString empty = dir.filePath(QStringLiteral("empty.jpg"));
    testsupport::writeFile(empty, QByteArray());
    error.clear();
    // An empty file gives no text plus an error, rather than an empty string.
    EXPECT_FALSE(b64.fileText(empty, &error).has_value());
    EXPECT_FALSE(error.isEmpty());

    const QString small = dir.filePath(QStringLiteral("two.bin"));
    testsupport::writeFile(small, QByteArray("\x01\x02", 2));
    ASSERT_TRUE(b64.Load(small, bytes));
    EXPECT_EQ(bytes, QByteArray("\x01\x02", 2));
}

} // namespace
