/*
 * Checks the XML text of each report message and the address it is posted to. Every message starts
 * with the same XML declaration and root element. Each field gets one element, in a fixed order,
 * on its own CRLF-ended line, with the value escaped. Unset fields still appear as empty elements.
 * url() appends '/InteractData/<name>.aspx' to the server address as typed, and the reportvalue
 * helpers give the text forms of times, booleans and numbers.
 */
#include "core/reporting/ReportMessages.h"

#include <QXmlStreamReader>
#include <gtest/gtest.h>

using namespace core;

namespace {

TEST(ReportMessagesTest, ServerTest)
{
    // The connection test carries one fixed element and no fields of its own.
    EXPECT_EQ(XMLTestConnect().text(), "<?xml version='1.0' ?>\r\n<root>\r\n<serverS>123</serverS>\r\n</root>\r\n");
    EXPECT_EQ(XMLTestConnect::url(QStringLiteral("http://report.example")),
              "http://report.example/InteractData/XMLTestConnect.aspx");
}

TEST(ReportMessagesTest, RegistrationRecord)
{
    // Values with '&' and '<' show the escaping. stu_status and stu_seat are numbers and
    // stu_enabled is a boolean, written in the forms checked in ValueForms.
    XMLupBMData m;
    m.stu_sno = "17";
    m.stu_no = "0101001";
    m.stu_name = "张三&李四";
    m.stu_sex = "男";
    m.stu_id_no = "32010220070315022X";
    m.unit_no = "U1";
    m.unit_name = "第一<中学>";
    m.stu_status = 4;
    m.stu_enabled = true;
    m.stu_pic = "0101001.jpg";
    m.stu_picdir = "A01";
    m.cls_no = "320101";
    m.stu_seat = 12;
    m.examunit_no = "3201";
    m.testername = "南京考点";
    m.stu_tel = "025-1234";
    m.stu_addr = "A & B";
    m.stu_post = "210000";
    // stu_email missing: an empty element.
    m.exmno = "E2024";
    m.areano = "32";
    m.Exm_Subject = "科目一";
    m.PhotoMark = "470317";
    m.Test_Room = "R7";
    m.Explain = "x<y";
    m.ImageData1 = "Zm9v";
    // ImageData empty, as the registration upload sends it.

    EXPECT_EQ(m.text(),
              QStringLiteral("<?xml version='1.0' ?>\r\n"
                             "<root>\r\n"
                             "<stu_sno>17</stu_sno>\r\n"
                             "<stu_no>0101001</stu_no>\r\n"
                             "<stu_name>张三&amp;李四</stu_name>\r\n"
                             "<stu_sex>男</stu_sex>\r\n"
                             "<stu_id_no>32010220070315022X</stu_id_no>\r\n"
                             "<unit_no>U1</unit_no>\r\n"
                             "<unit_name>第一&lt;中学&gt;</unit_name>\r\n"
                             "<stu_status>4</stu_status>\r\n"
                             "<stu_enabled>True</stu_enabled>\r\n"
                             "<stu_pic>0101001.jpg</stu_pic>\r\n"
                             "<stu_picdir>A01</stu_picdir>\r\n"
                             "<cls_no>320101</cls_no>\r\n"
                             "<stu_seat>12</stu_seat>\r\n"
                             "<examunit_no>3201</examunit_no>\r\n"
                             "<testername>南京考点</testername>\r\n"
                             "<stu_tel>025-1234</stu_tel>\r\n"
                             "<stu_addr>A &amp; B</stu_addr>\r\n"
                             "<stu_post>210000</stu_post>\r\n"
                             "<stu_email></stu_email>\r\n"
                             "<exmno>E2024</exmno>\r\n"
                             "<areano>32</areano>\r\n"
                             "<Exm_Subject>科目一</Exm_Subject>\r\n"
                             "<PhotoMark>470317</PhotoMark>\r\n"
                             "<Test_Room>R7</Test_Room>\r\n"
                             "<Explain>x&lt;y</Explain>\r\n"
                             "<ImageData1>Zm9v</ImageData1>\r\n"
                             "<ImageData></ImageData>\r\n"
                             "</root>\r\n"));
    // A trailing slash in the address is not removed, so the path gets a double slash.
    EXPECT_EQ(XMLupBMData::url(QStringLiteral("http://h:8080/")), "http://h:8080//InteractData/XMLupBMData.aspx")
        << "the address is used as typed";
}

TEST(ReportMessagesTest, RegistrationRecordMissingValues)
{
    // Only stu_no and stu_enabled are set, so the line count shows that every other field is still
    // written.
    XMLupBMData m;
    m.stu_no = "1";
    m.stu_enabled = false;
    const QString text = m.text();
    EXPECT_TRUE(text.contains("<stu_enabled>False</stu_enabled>\r\n"));
    EXPECT_TRUE(text.contains("<stu_status></stu_status>\r\n"));
    EXPECT_TRUE(text.contains("<stu_seat></stu_seat>\r\n"));
    // Three lines for the declaration and root tags, plus one for each of the 27 fields.
    EXPECT_EQ(text.count("\r\n"), 3 + 27);
}

TEST(ReportMessagesTest, PhotoRecord)
{
    XMLupPhotoData m;
    m.lcStuno = "0101001";
    m.stat = -1;
    // The time is written with month and day unpadded but hours, minutes and seconds padded:
    // 2024-3-5 09:07:03.
    m.photoTime = QDateTime(QDate(2024, 3, 5), QTime(9, 7, 3));
    m.photoName = "0101001_1.jpg";
    // clipx keeps its fraction, while clipy, a whole number, is written without one.
    m.clipx = 1234.5;
    m.clipy = 300;
    // stamp1 is written as given, leading blank included.
    m.stamp1 = " -123456";
    m.stamp2 = "8719150";
    m.clsno = "320101";
    m.exmno = "E2024";
    m.areano = "32";
    m.testerno = "3201";
    // Similarity never written: empty.
    m.Mark_Similarity = "123456";
    m.ImageData = "/9j/4AAQ+A==";

    EXPECT_EQ(m.text(),
              QStringLiteral("<?xml version='1.0' ?>\r\n"
                             "<root>\r\n"
                             "<lcStuno>0101001</lcStuno>\r\n"
                             "<stat>-1</stat>\r\n"
                             "<photoTime>2024-3-5 09:07:03</photoTime>\r\n"
                             "<photoName>0101001_1.jpg</photoName>\r\n"
                             "<clipx>1234.5</clipx>\r\n"
                             "<clipy>300</clipy>\r\n"
                             "<stamp1> -123456</stamp1>\r\n"
                             "<stamp2>8719150</stamp2>\r\n"
                             "<clsno>320101</clsno>\r\n"
                             "<exmno>E2024</exmno>\r\n"
                             "<areano>32</areano>\r\n"
                             "<testerno>3201</testerno>\r\n"
                             "<Similarity></Similarity>\r\n"
                             "<Mark_Similarity>123456</Mark_Similarity>\r\n"
                             "<ImageData>/9j/4AAQ+A==</ImageData>\r\n"
                             "</root>\r\n"));
    EXPECT_EQ(XMLupPhotoData::url(QStringLiteral("https://s")), "https://s/InteractData/XMLupPhotoData.aspx");
}

TEST(ReportMessagesTest, CardPictureAndVerdictRecords)
{
    XMLupCardPicData card;
    card.lcStuno = "0101001";
    card.stuIdNo = "32010220070315022X";
    card.clsno = "320101";
    card.exmno = "E2024";
    // An empty string still yields an element, just like an unset field.
    card.areano = "";
    card.testerno = "3201";
    card.ImageData = "AAEC";
    EXPECT_EQ(card.text(),
              QStringLiteral("<?xml version='1.0' ?>\r\n<root>\r\n"
                             "<lcStuno>0101001</lcStuno>\r\n"
                             "<stuIdNo>32010220070315022X</stuIdNo>\r\n"
                             "<clsno>320101</clsno>\r\n"
                             "<exmno>E2024</exmno>\r\n"
                             "<areano></areano>\r\n"
                             "<testerno>3201</testerno>\r\n"
                             "<ImageData>AAEC</ImageData>\r\n"
                             "</root>\r\n"));
    EXPECT_EQ(XMLupCardPicData::url(QStringLiteral("http://h")), "http://h/InteractData/XMLupCardPicData.aspx");

    // The verdict message has only two fields.
    XMLYTData verdict;
    verdict.lcStuno = "0101001";
    verdict.stat = 3;
    EXPECT_EQ(verdict.text(),
              QStringLiteral("<?xml version='1.0' ?>\r\n<root>\r\n"
                             "<lcStuno>0101001</lcStuno>\r\n"
                             "<stat>3</stat>\r\n"
                             "</root>\r\n"));
    EXPECT_EQ(XMLYTData::url(QStringLiteral("http://h")), "http://h/InteractData/XMLYTData.aspx");
}

// The value holds every XML special character, including an already escaped '&amp;'. It must read
// back unchanged through a standard XML reader, so escaping is applied exactly once.
TEST(ReportMessagesTest, ValuesReachTheServerUnchanged)
{
    const QString value = QStringLiteral("A&B <c> \"d\" 'e' 考生 &amp;");
    const QString text = ReportMessage().add(QStringLiteral("Explain"), value).text();
    QXmlStreamReader reader(text);
    QString read;
    // Reads the whole document, so that a syntax error anywhere shows in hasError.
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == QLatin1String("Explain"))
            read = reader.readElementText();
    }
    ASSERT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    EXPECT_EQ(read, value);
}

// Dates leave month and day unpadded but pad the time of day, and booleans read 'True'. A float
// has no trailing zeros or needless point, and any missing value gives an empty string.
TEST(ReportMessagesTest, ValueForms)
{
    const struct {
        QString actual;
        const char* expected;
    } cases[] = {
        {reportvalue::time(QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59))), "2024-12-31 23:59:59"},
        {reportvalue::time(QDateTime(QDate(2024, 1, 1), QTime(0, 0, 0))), "2024-1-1 00:00:00"},
        {reportvalue::time(QDateTime(QDate(2024, 6, 9), QTime(13, 5, 0))), "2024-6-9 13:05:00"},
        {reportvalue::time(std::nullopt), ""},
        {reportvalue::boolean(true), "True"},
        {reportvalue::boolean(std::nullopt), ""},
        {reportvalue::integer(-1), "-1"},
        {reportvalue::single(0.0), "0"},
        {reportvalue::single(1499.25), "1499.25"},
        {reportvalue::single(std::nullopt), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.actual, QString::fromLatin1(c.expected));
}

} // namespace
