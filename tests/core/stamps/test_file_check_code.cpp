#include "core/stamps/FileCheckCode.h"
#include "support/test_support.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using core::FileCheckCode;

namespace {

class FileCheckCodeTest : public ::testing::Test {
protected:
    QString file(const QByteArray& bytes)
    {
        const QString path = dir.filePath(QStringLiteral("f%1.bin").arg(++count));
        testsupport::writeFile(path, bytes);
        return path;
    }
    QString codeOf(const QByteArray& bytes) { return FileCheckCode(file(bytes)).value_or(QStringLiteral("<failed>")); }

    QTemporaryDir dir;
    int count = 0;
};

TEST_F(FileCheckCodeTest, ValueOfTheWordsButTheLast)
{
    const struct {
        QByteArray bytes;
        const char* code;
    } cases[] = {
        {QByteArray(), " 0"},                              // empty file
        {QByteArray("\x41", 1), " 65"},                    // one byte: its value
        {QByteArray("\x01\x02", 2), " 513"},               // one word, little-endian
        {QByteArray("\x01\x02\x03", 3), " 513"},           // odd length: the padded last word is left out
        {QByteArray("\x01\x02\x03\x04", 4), " 513"},       // the last word is left out
        {QByteArray("\x01\x02\x03\x04\x05", 5), " 1538"},  // 0x0201 ^ 0x0403
        {QByteArray("\xff\xff\x00\x00\x07", 5), " 65535"}, // widest value, no leading zeros
        {QByteArray("\x34\x12\x34\x12\x99\x99", 6), " 0"}, // equal words cancel
    };
    for (const auto& c : cases)
        EXPECT_EQ(codeOf(c.bytes), QString::fromLatin1(c.code)) << c.bytes.toHex().constData();
}

TEST_F(FileCheckCodeTest, LastWordAndWordOrderDoNotCount)
{
    const QByteArray even("\x10\x20\x30\x40\x50\x60\x70\x80", 8);
    QByteArray lastWordChanged = even;
    lastWordChanged[6] = '\x01';
    lastWordChanged[7] = '\x02';
    EXPECT_EQ(codeOf(lastWordChanged), codeOf(even));

    const QByteArray odd("\x10\x20\x30\x40\x50", 5);
    QByteArray lastByteChanged = odd;
    lastByteChanged[4] = '\x77';
    EXPECT_EQ(codeOf(lastByteChanged), codeOf(odd));

    // Words 0 and 2 exchanged.
    const QByteArray swapped("\x50\x60\x30\x40\x10\x20\x70\x80", 8);
    EXPECT_EQ(codeOf(swapped), codeOf(even));

    QByteArray middleChanged = even;
    middleChanged[3] = '\x41';
    EXPECT_NE(codeOf(middleChanged), codeOf(even));
}

// Lengths around the eight-byte blocks the code is computed in, and files of
// photo size; the codes are fixed, computed a word at a time.
TEST_F(FileCheckCodeTest, LongerContentAcrossBlockBoundaries)
{
    QByteArray content(1000003, Qt::Uninitialized);
    quint32 state = 1;
    for (char& byte : content) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<char>(state >> 24);
    }
    const struct {
        int length;
        const char* code;
    } cases[] = {
        {7, " 51103"},  {8, " 51103"},  {9, " 23366"},    {10, " 23366"},    {11, " 21753"},
        {15, " 51920"}, {16, " 51920"}, {17, " 3757"},    {18, " 3757"},     {19, " 56399"},
        {24, " 44100"}, {25, " 33812"}, {26, " 33812"},   {63, " 46545"},    {64, " 46545"},
        {65, " 15000"}, {66, " 15000"}, {4097, " 55967"}, {61441, " 17379"}, {1000003, " 49303"},
    };
    for (const auto& c : cases) {
        const QByteArray bytes = content.left(c.length);
        EXPECT_EQ(codeOf(bytes), QString::fromLatin1(c.code)) << c.length;
        EXPECT_EQ(core::checkCodeOfBytes(bytes), QString::fromLatin1(c.code)) << c.length;
        // A copy that starts one byte further on is read from an unaligned address.
        const QByteArray shifted = QByteArray(1, '\0') + bytes;
        EXPECT_EQ(core::checkCodeOfBytes(QByteArray::fromRawData(shifted.constData() + 1, c.length)),
                  QString::fromLatin1(c.code))
            << c.length;
    }
}

TEST_F(FileCheckCodeTest, MissingFileIsAFailureWithItsName)
{
    QString error;
    EXPECT_FALSE(FileCheckCode(dir.filePath(QStringLiteral("gone.jpg")), &error).has_value());
    EXPECT_TRUE(error.contains(QStringLiteral("gone.jpg"))) << error.toStdString();

    error.clear();
    EXPECT_FALSE(FileCheckCode(dir.path(), &error).has_value()) << "a folder is no file";
    EXPECT_FALSE(error.isEmpty());
}

} // namespace
