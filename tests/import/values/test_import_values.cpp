/*
 * Checks the value helpers used by the importer: reading a leading number from text by Jet or
 * FoxPro rules, recognising fully numeric text, turning values into text, matching field names,
 * choosing a dBASE text encoding, and decoding bytes. Each test feeds small literal inputs
 * straight to one free function or to TextDecoder and compares the result. Table-driven tests
 * stream the input text after each expectation, so a failure names the case that broke.
 */
#include "import/ImportValues.h"
#include "import/TextDecoder.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace importer;

namespace {

TEST(Val, ReadsTheLeadingNumberByEachEnginesRules)
{
    // One input text with the number each rule set is expected to read from it.
    struct Case {
        const char* text;
        double jet;
        double foxPro;
    };
    // The two columns differ only where Jet reads more. Jet also drops tabs and newlines ("\t4\n5"
    // gives 45), takes a D exponent, and reads &H and &O prefixes (&H1F is 1*16+15 = 31, &O17 is
    // 1*8+7 = 15). FoxPro stops at the first character that cannot continue the number. Four hex
    // digits read as a signed 16-bit value (&HFFFF is -1), while &H10000 stays 65536. A comma is
    // never a decimal point, a lone sign reads as 0, and empty text reads as 0.
    const Case cases[] = {
        {"1", 1, 1},         {"01", 1, 1},          {"005", 5, 5},    {"", 0, 0},        {"abc", 0, 0},
        {"3a", 3, 3},        {"  2", 2, 2},         {"1 2", 12, 1}, // Jet drops blanks anywhere
        {"\t4\n5", 45, 4},   {"-7", -7, -7},        {"+7", 7, 7},     {"1.5", 1.5, 1.5}, {".5", 0.5, 0.5},
        {"1.2.3", 1.2, 1.2}, {"2e3", 2000, 2000},   {"2d3", 2000, 2}, // D exponent is Jet's only
        {"2e", 2, 2},        {"&H1F", 31, 0},                         // radix prefixes are Jet's only
        {"&HFFFF", -1, 0},   {"&H10000", 65536, 0}, {"&O17", 15, 0},  {"-", 0, 0},       {"1,5", 1, 1},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        EXPECT_DOUBLE_EQ(val(text, ValRules::Jet), c.jet) << c.text;
        EXPECT_DOUBLE_EQ(val(text, ValRules::FoxPro), c.foxPro) << c.text;
    }
}

TEST(Val, NullHasNoValueAndNumbersAreThemselves)
{
    // A null QVariant gives an empty optional rather than 0. Numbers come back unchanged, and a
    // string goes through the text rules ("05" gives 5).
    EXPECT_FALSE(val(QVariant(), ValRules::Jet).has_value());
    EXPECT_EQ(val(QVariant(qint64(12)), ValRules::FoxPro), 12.0);
    EXPECT_EQ(val(QVariant(2.5), ValRules::Jet), 2.5);
    EXPECT_EQ(val(QVariant(QStringLiteral("05")), ValRules::Jet), 5.0);
}

TEST(IsNumeric, AcceptsWhatReadsAsANumber)
{
    // Surrounding blanks, a sign, an exponent, and an &H or &O prefix in either case are all
    // accepted.
    for (const char* text : {"1", " 100 ", "-3", "+3", "1.5", ".5", "1e2", "&H10", "&o7"})
        EXPECT_TRUE(isNumeric(QString::fromUtf8(text))) << text;
    // Unlike val, the whole text must be a number: an inner blank, trailing letters, a bare
    // prefix, a bad hex digit, a doubled sign or a non-ASCII digit all fail.
    for (const char* text : {"", " ", "a", "1a", "1 2", "1.2.3", "&H", "&HG", "--1", "１"})
        EXPECT_FALSE(isNumeric(QString::fromUtf8(text))) << text;
    // numericValue reads the same forms isNumeric accepts, trimming blanks and applying the radix
    // prefix (&H10 is 16).
    EXPECT_DOUBLE_EQ(numericValue(QStringLiteral(" 30 ")), 30);
    EXPECT_DOUBLE_EQ(numericValue(QStringLiteral("&H10")), 16);
}

TEST(NullToEmpty, GivesTheValuesText)
{
    EXPECT_EQ(nullToEmpty(QVariant()), QString());
    // A whole double prints without a fraction, and text comes back with its blanks kept.
    EXPECT_EQ(nullToEmpty(QVariant(5.0)), QStringLiteral("5"));
    EXPECT_EQ(nullToEmpty(QVariant(2.25)), QStringLiteral("2.25"));
    EXPECT_EQ(nullToEmpty(QVariant(qint64(30))), QStringLiteral("30"));
    EXPECT_EQ(nullToEmpty(QVariant(QStringLiteral(" A01 "))), QStringLiteral(" A01 "));
    // Only spaces are trimmed: the tab inside the trailing blanks survives.
    EXPECT_EQ(trimBlanks(QStringLiteral("  A01\t ")), QStringLiteral("A01\t"));
    // Field names match without regard to case but as whole names, so a prefix such as "Test_Roo"
    // does not count.
    EXPECT_TRUE(fieldExists(QStringLiteral("Exm_Subject"), {QStringLiteral("stu_no"), QStringLiteral("EXM_SUBJECT")}));
    EXPECT_FALSE(fieldExists(QStringLiteral("Test_Room"), {QStringLiteral("Test_Roo")}));
}

TEST(DbaseEncoding, ComesFromTheSideFileOrTheLanguageByte)
{
    struct Case {
        const char* reported;
        const char* encoding;
    };
    // A missing or empty report, an unknown LDID number or an unknown code-page name falls back to
    // GBK. Known names, code-page numbers and LDID numbers map as the table lists.
    const Case cases[] = {
        {nullptr, "GBK"},        {"", "GBK"},          {"LDID/122", "GBK"},
        {"LDID/77", "GBK"},      {"LDID/120", "BIG5"}, {"LDID/87", "CP1252"},
        {"LDID/200", "CP1250"},  {"LDID/250", "GBK"}, // unknown driver id
        {"GBK", "GBK"},          {"936", "GBK"},       {"ANSI 1252", "CP1252"},
        {"88591", "ISO-8859-1"}, {"UTF-8", "UTF-8"},   {"no such code page", "GBK"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dbaseEncoding(c.reported), QString::fromUtf8(c.encoding)) << (c.reported ? c.reported : "null");
}

TEST(TextDecoder, DecodesGbkAndMarksBrokenBytes)
{
    const TextDecoder gbk(QStringLiteral("GBK"));
    // 王喆: 喆 is in GBK but not in GB2312.
    EXPECT_EQ(gbk.decode(QByteArray("\xcd\xf5\x86\xb4")), QStringLiteral("王喆"));
    // The literal is split in two so that the escape is not extended by the following B. An
    // invalid byte becomes one U+FFFD and decoding goes on.
    EXPECT_EQ(gbk.decode(QByteArray("A\xff"
                                    "B")),
              QStringLiteral("A\uFFFDB"));
    // A sequence cut off at the end of the input also yields a single replacement character.
    EXPECT_EQ(gbk.decode(QByteArray("\xcd")), QStringLiteral("\uFFFD"));
    // An encoding Qt cannot find falls back to GBK, and encoding() reports the fallback.
    const TextDecoder unknown(QStringLiteral("NO-SUCH-ENCODING"));
    EXPECT_EQ(unknown.encoding(), QStringLiteral("GBK"));
}

} // namespace
