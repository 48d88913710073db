/*
 * Tests the stamps that tie a photo, a status verdict, a registration photo or a similarity score
 * to a candidate number and a tick. Each make() builds the stored texts from a CEncrypt and a tick
 * source. Each check() recomputes them against the file and the stored text and reports Intact or
 * Changed, or no value when the photo cannot be read. MissingStamp decides whether a stamp never
 * written passes. The fixture copies a sample photo into a temporary folder for each test, so
 * tamper() can rewrite it without touching the test data.
 */
#include "core/stamps/FileCheckCode.h"
#include "core/stamps/RecordStamps.h"
#include "support/test_support.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace core;

namespace {

class RecordStampsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        photo = dir.filePath(QStringLiteral("0101001.jpg"));
        ASSERT_TRUE(QFile::copy(testsupport::dataPath(QStringLiteral("core/stamps/photo.jpg")), photo));
        // QFile::copy keeps the source file's permissions, so owner read and write are set here
        // for tamper() to be able to overwrite the copy.
        QFile::setPermissions(photo, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

    // One byte in the middle of the file changed, as an editor would.
    void tamper()
    {
        QByteArray bytes = testsupport::readFile(photo);
        ASSERT_GT(bytes.size(), 4);
        // XOR with 0x01 flips the lowest bit of the middle byte, so the content always differs
        // while the size stays the same.
        bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x01);
        testsupport::writeFile(photo, bytes);
    }

    QTemporaryDir dir;
    QString photo;
    // One default CEncrypt serves both make and check, so both work under the same constants.
    CEncrypt encrypt;
    const QString stuNo = QStringLiteral("0101001");
};

TEST_F(RecordStampsTest, PhotoStampFailsAfterOneChangedByte)
{
    // A fixed tick makes stamp1 predictable: the tick -123456 is stored as the text "-123456",
    // sign included.
    const auto made = PhotoStamp::make(encrypt, photo, stuNo, FixedTickSource(-123456));
    ASSERT_TRUE(made.has_value());
    EXPECT_EQ(made->stamp1, "-123456");
    // stamp2 has as many characters as the photo's file check code.
    EXPECT_EQ(made->stamp2.size(), FileCheckCode(photo)->size());

    // The same stored stamps are checked before and after tampering.
    auto check = [&] {
        return PhotoStamp::check(encrypt, photo, stuNo, made->stamp1, made->stamp2, MissingStamp::Fails);
    };
    EXPECT_EQ(check(), StampCheck::Intact);
    tamper();
    EXPECT_EQ(check(), StampCheck::Changed);
}

TEST_F(RecordStampsTest, PhotoStampStoredValues)
{
    const auto made = PhotoStamp::make(encrypt, photo, stuNo, FixedTickSource(98765));
    ASSERT_TRUE(made.has_value());
    const struct {
        const char* what;
        StoredText stamp1;
        StoredText stamp2;
        MissingStamp missing;
        StampCheck expected;
    } cases[] = {
        {"as made", made->stamp1, made->stamp2, MissingStamp::Fails, StampCheck::Intact},
        {"blanks around stamp1", " " + made->stamp1 + "  ", made->stamp2, MissingStamp::Fails, StampCheck::Intact},
        {"other stamp1", QStringLiteral("98766"), made->stamp2, MissingStamp::Passes, StampCheck::Changed},
        {"stamp2 never written, passes", made->stamp1, std::nullopt, MissingStamp::Passes, StampCheck::Intact},
        {"stamp2 never written, fails", made->stamp1, std::nullopt, MissingStamp::Fails, StampCheck::Changed},
        {"stamp2 empty", made->stamp1, QString(""), MissingStamp::Passes, StampCheck::Changed},
        {"stamp1 never written", std::nullopt, made->stamp2, MissingStamp::Passes, StampCheck::Changed},
    };
    // The cases show that blanks around stamp1 are ignored. A stamp2 never written follows
    // MissingStamp, but an empty stored stamp2 is Changed even with Passes, and so is a missing
    // stamp1.
    for (const auto& c : cases)
        EXPECT_EQ(PhotoStamp::check(encrypt, photo, stuNo, c.stamp1, c.stamp2, c.missing), c.expected) << c.what;

    // Other stamps equal, another candidate number is Changed, so the candidate is covered by the
    // stamp.
    EXPECT_EQ(
        PhotoStamp::check(encrypt, photo, QStringLiteral("0101002"), made->stamp1, made->stamp2, MissingStamp::Fails),
        StampCheck::Changed)
        << "another candidate";
}

TEST_F(RecordStampsTest, UnreadablePhotoIsAFailureNotAVerdict)
{
    QFile::remove(photo);
    QString error;
    EXPECT_FALSE(PhotoStamp::make(encrypt, photo, stuNo, FixedTickSource(1), &error).has_value());
    EXPECT_FALSE(error.isEmpty());
    // Even a stamp that would pass unread: the file is read first.
    error.clear();
    // Even stamps that would pass without a file give no verdict, because the file is read before
    // the stamps are compared.
    EXPECT_FALSE(
        PhotoStamp::check(encrypt, photo, stuNo, QStringLiteral("1"), std::nullopt, MissingStamp::Passes, &error)
            .has_value());
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(
        RegistrationPhotoMark::check(encrypt, photo, stuNo, QStringLiteral("1"), MissingStamp::Fails).has_value());
}

TEST_F(RecordStampsTest, StatusStampCoversTickCandidateAndVerdict)
{
    const auto made = StatusStamp::make(encrypt, stuNo, 3, FixedTickSource(123456789));
    ASSERT_TRUE(made.has_value());
    EXPECT_EQ(made->stamp1, "123456789");
    // Nine characters, one for each character of the nine-digit tick "123456789".
    EXPECT_EQ(made->stamp2.size(), 9);

    const struct {
        const char* what;
        QString stuNo;
        QString verdict;
        StoredText stamp1;
        StoredText stamp2;
        MissingStamp missing;
        StampCheck expected;
    } cases[] = {
        {"as made", stuNo, "3", made->stamp1, made->stamp2, MissingStamp::Fails, StampCheck::Intact},
        {"verdict edited", stuNo, "2", made->stamp1, made->stamp2, MissingStamp::Fails, StampCheck::Changed},
        {"other candidate", "0101002", "3", made->stamp1, made->stamp2, MissingStamp::Fails, StampCheck::Changed},
        {"tick edited", stuNo, "3", QStringLiteral("123457789"), made->stamp2, MissingStamp::Fails,
         StampCheck::Changed},
        {"stamp2 never written, passes", stuNo, "3", std::nullopt, std::nullopt, MissingStamp::Passes,
         StampCheck::Intact},
        {"stamp2 never written, fails", stuNo, "3", made->stamp1, std::nullopt, MissingStamp::Fails,
         StampCheck::Changed},
        {"stamp1 never written", stuNo, "3", std::nullopt, made->stamp2, MissingStamp::Passes, StampCheck::Changed},
        {"stamp1 no number", stuNo, "3", QStringLiteral("x"), made->stamp2, MissingStamp::Passes, StampCheck::Changed},
    };
    // Covered cases: editing the verdict, the candidate or the tick gives Changed. With Passes, a
    // pair never written is Intact. A stamp1 that is not a number is Changed, not a failure.
    for (const auto& c : cases)
        EXPECT_EQ(StatusStamp::check(encrypt, c.stuNo, c.verdict, c.stamp1, c.stamp2, c.missing), c.expected) << c.what;
}

TEST_F(RecordStampsTest, RegistrationPhotoMarkFollowsTheFile)
{
    const auto mark = RegistrationPhotoMark::make(encrypt, photo, stuNo);
    ASSERT_TRUE(mark.has_value());
    EXPECT_EQ(RegistrationPhotoMark::check(encrypt, photo, stuNo, mark, MissingStamp::Fails), StampCheck::Intact);
    EXPECT_EQ(RegistrationPhotoMark::check(encrypt, photo, stuNo, std::nullopt, MissingStamp::Passes),
              StampCheck::Intact);
    EXPECT_EQ(RegistrationPhotoMark::check(encrypt, photo, stuNo, std::nullopt, MissingStamp::Fails),
              StampCheck::Changed);
    // An empty stored mark is Changed even with Passes. Only a mark never written follows
    // MissingStamp.
    EXPECT_EQ(RegistrationPhotoMark::check(encrypt, photo, stuNo, QString(""), MissingStamp::Passes),
              StampCheck::Changed);
    tamper();
    EXPECT_EQ(RegistrationPhotoMark::check(encrypt, photo, stuNo, mark, MissingStamp::Fails), StampCheck::Changed);
}

TEST_F(RecordStampsTest, SimilarityMarkCoversTheScore)
{
    const auto mark = SimilarityMark::make(encrypt, photo, 87, stuNo);
    ASSERT_TRUE(mark.has_value());
    EXPECT_EQ(SimilarityMark::check(encrypt, photo, 87, stuNo, mark, MissingStamp::Fails), StampCheck::Intact);
    // A score of 86 against a mark made for 87 is Changed.
    EXPECT_EQ(SimilarityMark::check(encrypt, photo, 86, stuNo, mark, MissingStamp::Fails), StampCheck::Changed);
}

TEST_F(RecordStampsTest, StampsDependOnTheConstants)
{
    const auto ours = RegistrationPhotoMark::make(encrypt, photo, stuNo);
    CEncrypt otherSite(StampConstants{48271, 11, 32719});
    // A mark made under the default constants does not verify under other constants.
    EXPECT_EQ(RegistrationPhotoMark::check(otherSite, photo, stuNo, ours, MissingStamp::Fails), StampCheck::Changed);
}

TEST(TickSourceTest, MonotonicTicksAdvanceInMilliseconds)
{
    MonotonicTickSource ticks;
    const quint32 first = static_cast<quint32>(ticks.tickCount());
    const quint32 second = static_cast<quint32>(ticks.tickCount());
    // Casting to quint32 makes the subtraction wrap modulo 2^32, so the difference stays correct
    // even if the count wraps between the two reads.
    EXPECT_LT(second - first, 1000u) << "wrapping difference of two reads in a row";
    // tickText keeps the minus sign of a negative tick.
    EXPECT_EQ(tickText(-5), "-5");
}

} // namespace
