/*
 * Checks that a fixed-size card text block round-trips through BuildCardTextBlock and
 * ParseBaseMessage into a CardRecord. It covers field widths, terminators and the spaces removed
 * from address and authority. It also checks the sex and nation text derived from their codes, as
 * well as date formatting, status-code messages and the UTF-8/UCS-2 helpers. Most tests change one
 * field of a known record, build a block from it, parse the block and compare the result.
 */
#include "cardreader/record/CardRecord.h"
#include "cardreader/record/StatusText.h"
#include "cardreader/record/Ucs2.h"

#include <gtest/gtest.h>

using namespace cardreader;

namespace {

// A fully filled record. Its address and authority contain a space, so a test can see parsing
// remove it, and its validTo is the text 长期 rather than a date.
CardRecord cardFields()
{
    CardRecord card;
    card.name = u"张三";
    card.sexCode = u"2";
    card.nationCode = u"01";
    card.birthDate = u"19800507";
    card.address = u"北京市 东城区景山前街4号";
    card.idNumber = u"11010119800507002X";
    card.authority = u"北京市公安局 东城分局";
    card.validFrom = u"20050102";
    card.validTo = u"长期";
    return card;
}

// Starts name with a leftover value. The all-zero block case expects an empty name afterwards,
// which shows that ParseBaseMessage overwrites each field instead of keeping an old one.
CardRecord parsed(const std::array<std::uint8_t, kCardTextSize>& block)
{
    CardRecord record;
    record.name = u"left over";
    ParseBaseMessage(block, record);
    return record;
}

std::string utf8(const std::u16string& text)
{
    return toUtf8(text);
}

} // namespace

TEST(CardRecord, ParsesEveryFieldOfABuiltCard)
{
    const CardRecord record = parsed(BuildCardTextBlock(cardFields()));
    // The name keeps its padding: two characters plus 13 spaces fill its 15-character width.
    // Address and authority, checked below, come back with their spaces removed.
    EXPECT_EQ(record.name, u"张三" + std::u16string(13, u' '));
    EXPECT_EQ(record.sexCode, u"2");
    EXPECT_EQ(record.sexText, u"女");
    EXPECT_EQ(record.nationCode, u"01");
    EXPECT_EQ(utf8(record.nationName), "汉");
    EXPECT_EQ(record.birthDate, u"19800507");
    EXPECT_EQ(utf8(record.address), "北京市东城区景山前街4号");
    EXPECT_EQ(record.idNumber, u"11010119800507002X");
    EXPECT_EQ(utf8(record.authority), "北京市公安局东城分局");
    EXPECT_EQ(record.validFrom, u"20050102");
    EXPECT_EQ(utf8(record.validTo), "长期");
}

TEST(CardRecord, FieldsFilledToTheirWidthAndCutAtATerminator)
{
    CardRecord card = cardFields();
    card.address = std::u16string(40, u'路');
    card.validTo = u"20250102";
    auto block = BuildCardTextBlock(card);
    // A terminator inside the name ends it there.
    block[6] = 0;
    block[7] = 0;
    const CardRecord record = parsed(block);
    // Bytes 6 and 7 are the fourth UTF-16 unit of the name, so the name stops after 张三 and one
    // padding space.
    EXPECT_EQ(record.name, u"张三\u0020");
    // An address of 40 characters comes back cut to 35, its field width, and the fields after it
    // still parse correctly.
    EXPECT_EQ(record.address, std::u16string(35, u'路'));
    EXPECT_EQ(record.validTo, u"20250102");
    EXPECT_EQ(record.idNumber, card.idNumber);

    // An all-zero block gives an empty name and empty sex text, but the nation name falls back to
    // 其他, as for any unlisted code.
    const CardRecord empty = parsed(std::array<std::uint8_t, kCardTextSize>{});
    EXPECT_EQ(empty.name, u"");
    EXPECT_EQ(empty.sexText, u"");
    EXPECT_EQ(utf8(empty.nationName), "其他");
}

TEST(CardRecord, SexTextOnlyForCodesOneAndTwo)
{
    // Only codes 1 and 2 map to text; other digits and an empty code give empty sex text.
    const struct {
        const char16_t* code;
        const char* text;
    } cases[] = {{u"1", "男"}, {u"2", "女"}, {u"3", ""}, {u"0", ""}, {u"9", ""}, {u"", ""}};
    for (const auto& c : cases) {
        CardRecord card = cardFields();
        card.sexCode = c.code;
        EXPECT_EQ(utf8(parsed(BuildCardTextBlock(card)).sexText), c.text) << utf8(c.code);
    }
}

TEST(CardRecord, NationCodesAndNames)
{
    // A trailing non-digit is ignored (3x gives the name for 03) and a lone 1 reads as 01. A
    // leading non-digit or blanks give 其他, as do 00 and codes 57 to 97, while 98 has a name of its
    // own.
    const struct {
        const char16_t* code;
        const char* name;
    } cases[] = {
        {u"01", "汉"},   {u"02", "蒙古"}, {u"05", "维吾尔"}, {u"29", "柯尔克孜"}, {u"43", "乌孜别克"},
        {u"56", "基诺"}, {u"57", "其他"}, {u"97", "其他"},   {u"00", "其他"},     {u"98", "外国血统中国籍人士"},
        {u"1", "汉"},    {u"3x", "回"},   {u"x3", "其他"},   {u"  ", "其他"},
    };
    for (const auto& c : cases) {
        CardRecord card = cardFields();
        card.nationCode = c.code;
        EXPECT_EQ(utf8(parsed(BuildCardTextBlock(card)).nationName), c.name) << utf8(c.code);
    }
    EXPECT_EQ(utf8(LookUpNationName(-1)), "其他");
    // Codes 1 to 56 all have names, and none ends in 族, so the suffix is not part of the stored
    // names.
    for (int code = 1; code <= 56; ++code) {
        const std::u16string name = LookUpNationName(code);
        EXPECT_FALSE(name.empty());
        EXPECT_NE(name.back(), u'族') << code;
    }
}

TEST(CardRecord, DateStyles)
{
    // Formatting does not validate its input. Birth style inserts 年, 月 and 日 after the 4th, 6th
    // and 8th characters even for 长期 or short input. Validity style inserts dots the same way,
    // except that 长期 passes through unchanged.
    EXPECT_EQ(utf8(FormatCardDate(u"19800507", kBirthDateStyle)), "1980年05月07日");
    EXPECT_EQ(utf8(FormatCardDate(u"20050102", kValidityDateStyle)), "2005.01.02");
    EXPECT_EQ(utf8(FormatCardDate(u"长期", kValidityDateStyle)), "长期");
    EXPECT_EQ(utf8(FormatCardDate(u"长期", kBirthDateStyle)), "长期年月日");
    EXPECT_EQ(utf8(FormatCardDate(u"19800", kValidityDateStyle)), "1980.0.");
    EXPECT_EQ(utf8(FormatCardDate(u"", kValidityDateStyle)), "..");
}

TEST(StatusText, KnownCodesAndTheRest)
{
    // Any code not in the table, positive or negative, gives 未知错误.
    const struct {
        int code;
        const char* text;
    } cases[] = {
        {0, "调用sdtapi.dll错误"},
        {1, "端口打开失败"},
        {2, "PC接收数据超时"},
        {3, "PC判断校验和错"},
        {52, "尚未找卡，不能进行对卡的操作"},
        {102, "SAM没经过授权,无法使用"},
        {128, "寻卡失败"},
        {129, "选卡失败"},
        {144, "操作成功"},
        {159, "寻卡成功"},
        {241, "应答长度错误"},
        {243, "读写文件失败"},
        {245, "内存不足"},
        {247, "编码JPG失败"},
        {-1, "相片解码错误"},
        {-6, "设备连接错误"},
        {4, "未知错误"},
        {200, "未知错误"},
        {-5, "未知错误"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(utf8(GetStatusText(c.code)), c.text) << c.code;
}

TEST(Ucs2, RoundTripAndDamagedInput)
{
    // Valid text survives both directions. Damaged input is replaced with U+FFFD rather than
    // rejected, and a sequence cut short yields one replacement for each leftover byte.
    EXPECT_EQ(fromUtf8("aé长期"), u"aé长期");
    EXPECT_EQ(toUtf8(u"aé长期"), "aé长期");
    EXPECT_EQ(fromUtf8("\xE9\x95"), u"\uFFFD\uFFFD");   // cut short
    EXPECT_EQ(fromUtf8("\xC0\xAF"), u"\uFFFD");         // overlong
    EXPECT_EQ(fromUtf8("\xF0\x9F\x98\x80"), u"\uFFFD"); // beyond UCS-2
    // A lone surrogate has no UTF-8 form, so toUtf8 writes the UTF-8 encoding of U+FFFD in its
    // place.
    EXPECT_EQ(toUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
}
