#include "core/settings/DeploymentSettings.h"
#include "core/stamps/CEncrypt.h"

#include <gtest/gtest.h>

using core::CEncrypt;
using core::StampConstants;

namespace {

// Small constants whose sequences are easy to follow by hand:
// state' = ((state * 3) rem 101 + 7) rem 101, remainders keeping the sign.
const StampConstants Small{3, 7, 101};

QString stamp(const QString& code, const QString& key, const StampConstants& constants = Small)
{
    QString error;
    return CEncrypt(constants).GetResponseCode(code, key, &error).value_or(QStringLiteral("<error: %1>").arg(error));
}

TEST(CEncryptTest, DigitsOfTheGeneratorUnderInjectedConstants)
{
    const struct {
        const char* code;
        QString key;
        const char* stamp;
    } cases[] = {
        {"12", QString(), "35"},          // seed 12: states 43, 35
        {"-5", QString(), "87"},          // seed -5: states -8, -17 (negative states, digit of the absolute value)
        {"1", QStringLiteral("A"), "3"},  // fold 65: seed 66, state 3
        {"1", QStringLiteral("AB"), "9"}, // fold 0x41 ^ 0x42 = 3: seed 4, state 19
        {"1", QStringLiteral("BA"), "9"}, // same characters, other order
        {"0", QStringLiteral("考"), "5"}, // fold 0x8003 is negative: seed -41, state -15
    };
    for (const auto& c : cases)
        EXPECT_EQ(stamp(QString::fromUtf8(c.code), c.key), QString::fromLatin1(c.stamp)) << c.code;
}

TEST(CEncryptTest, OneDigitPerCharacterOfTheCode)
{
    const struct {
        const char* code;
        int length;
    } cases[] = {
        {" 12345", 6},    // a five-digit check code and its blank
        {"123456789", 9}, // a nine-digit tick
        {"-1234567", 8},  // a negative tick: the minus sign counts
        {" 0", 2},
    };
    for (const auto& c : cases) {
        const QString result = stamp(QString::fromLatin1(c.code), QStringLiteral("0101001"), StampConstants());
        EXPECT_EQ(result.size(), c.length) << c.code;
        EXPECT_TRUE(std::all_of(result.begin(), result.end(), [](QChar ch) { return ch.isDigit(); })) << c.code;
    }
}

TEST(CEncryptTest, OnlyTheFirstEightCharactersSeed)
{
    EXPECT_EQ(stamp(QStringLiteral("123456789"), QStringLiteral("k")),
              stamp(QStringLiteral("123456780"), QStringLiteral("k")));
    EXPECT_NE(stamp(QStringLiteral("123456789"), QStringLiteral("k")),
              stamp(QStringLiteral("123456779"), QStringLiteral("k")));
}

TEST(CEncryptTest, DefaultConstantsKeepTheirStamps)
{
    // Stamps stored by earlier runs must still verify: these pin the defaults.
    EXPECT_EQ(stamp(QStringLiteral(" 12345"), QStringLiteral("-1234560101001"), StampConstants()), "871915");
    EXPECT_EQ(stamp(QStringLiteral("123456789"), QStringLiteral("01010013"), StampConstants()), "830272668");
    EXPECT_EQ(stamp(QStringLiteral(" 65535"), QStringLiteral("考生0101001"), StampConstants()), "470317");
}

TEST(CEncryptTest, EachCallStandsAlone)
{
    CEncrypt one;
    const auto first = one.GetResponseCode(QStringLiteral(" 4711"), QStringLiteral("0101001"));
    one.GetResponseCode(QStringLiteral("987654"), QStringLiteral("other"));
    EXPECT_EQ(one.GetResponseCode(QStringLiteral(" 4711"), QStringLiteral("0101001")), first);
    EXPECT_EQ(CEncrypt().GetResponseCode(QStringLiteral(" 4711"), QStringLiteral("0101001")), first);
}

TEST(CEncryptTest, CodeThatIsNoNumberIsAConversionError)
{
    for (const char* code : {"", " ", "-", "abc", "12a", "1 2", "+5"}) {
        QString error;
        EXPECT_FALSE(CEncrypt().GetResponseCode(QString::fromLatin1(code), QStringLiteral("k"), &error).has_value())
            << '"' << code << '"';
        EXPECT_EQ(error, QStringLiteral("类型不匹配"));
    }
    // Characters past the eighth do not take part in the conversion.
    EXPECT_TRUE(CEncrypt().GetResponseCode(QStringLiteral("12345678xyz"), QString()).has_value());
}

TEST(CEncryptTest, ConstantsFromTheSettingsFile)
{
    core::DeploymentSettings settings;
    EXPECT_EQ(StampConstants::fromSettings(settings), StampConstants());

    settings.setValue(StampConstants::MultiplierKey, QStringLiteral("3"));
    settings.setValue(StampConstants::AddendKey, QStringLiteral(" 7 "));
    settings.setValue(StampConstants::ModulusKey, QStringLiteral("101"));
    EXPECT_EQ(StampConstants::fromSettings(settings), Small);

    const struct {
        const char* key;
        const char* value;
    } refused[] = {
        {StampConstants::ModulusKey, "1"},
        {StampConstants::ModulusKey, "32769"}, // the state would leave 16 bits
        {StampConstants::MultiplierKey, "0"},
        {StampConstants::MultiplierKey, "70000"}, // times the default modulus leaves 32 bits
        {StampConstants::AddendKey, "seven77"},
    };
    for (const auto& r : refused) {
        core::DeploymentSettings bad;
        bad.setValue(r.key, QString::fromLatin1(r.value));
        QString error;
        EXPECT_FALSE(StampConstants::fromSettings(bad, &error).has_value()) << r.key << '=' << r.value;
        EXPECT_FALSE(error.isEmpty());
        EXPECT_FALSE(error.contains(QString::fromLatin1(r.value))) << "a secret in an error text";
    }
}

TEST(CEncryptTest, WidestConstantsStayExact)
{
    // Modulus 32768 and the largest multiplier it allows: states reach the
    // ends of the 16-bit range without overflow.
    const StampConstants widest{65535, 2147450879, 32768};
    ASSERT_TRUE(widest.isValid());
    EXPECT_EQ(stamp(QStringLiteral("-9999999"), QStringLiteral("考"), widest), "52525252");
}

} // namespace
