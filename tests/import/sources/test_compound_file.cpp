// The compound-file reader on containers laid out by hand, whose chains go
// round or claim more than the file holds: each is refused by its first
// repeated sector, never walked round until a limit is reached.
#include "import/CompoundFile.h"
#include "import/ExcelRowSource.h"
#include "support/test_support.h"

#include "XlsWriter.h"

#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

#include <functional>
#include <string_view>

using namespace importer;

namespace {

constexpr int kSector = 512;
constexpr quint32 kEnd = 0xFFFFFFFE;
constexpr quint32 kFree = 0xFFFFFFFF;
constexpr quint32 kFatMark = 0xFFFFFFFD;

// Sectors of the layout: 0 the allocation table, 1 the directory, 2 the
// mini table, 3 and 4 the mini stream (16 mini sectors), 5 to 12 the stream
// "Workbook" (4,096 bytes, at the mini cutoff); "Small" (200 bytes) lies in
// mini sectors 0 to 3. With more table sectors, sectors 13 on hold them and
// the sector after them the further index of the table.
constexpr quint32 kFat = 0;
constexpr quint32 kDirectory = 1;
constexpr quint32 kMiniFat = 2;
constexpr quint32 kMiniStream = 3;
constexpr quint32 kWorkbook = 5;
constexpr quint32 kWorkbookSectors = 8;
constexpr int kSmallSize = 200;

qsizetype offsetOf(quint32 sector)
{
    return qsizetype(sector + 1) * kSector;
}

void put32(QByteArray& file, qsizetype at, quint32 value)
{
    qToLittleEndian(value, file.data() + at);
}

QByteArray pattern(qsizetype size, int seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + seed) % 251);
    return bytes;
}

// The layout above, with setters that bend one chain or size.
class HandMadeFile {
public:
    // extraFatSectors more (empty) table sectors beside sector 0, which holds
    // every entry in use; those the header's 109 places cannot list are in a
    // further index sector.
    explicit HandMadeFile(int extraFatSectors = 0)
    {
        const quint32 fatSectors = 1 + quint32(extraFatSectors);
        const quint32 sectors = kWorkbook + kWorkbookSectors + quint32(extraFatSectors) + (extraFatSectors ? 1 : 0);
        m_file = QByteArray(offsetOf(sectors), '\0');
        m_file.replace(0, 8, QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8));
        qToLittleEndian<quint16>(0x3E, m_file.data() + 0x18);
        qToLittleEndian<quint16>(3, m_file.data() + 0x1A);
        qToLittleEndian<quint16>(0xFFFE, m_file.data() + 0x1C);
        qToLittleEndian<quint16>(9, m_file.data() + 0x1E);
        qToLittleEndian<quint16>(6, m_file.data() + 0x20);
        put32(m_file, 0x2C, fatSectors);
        put32(m_file, 0x30, kDirectory);
        put32(m_file, 0x38, 4096);
        put32(m_file, 0x3C, kMiniFat);
        put32(m_file, 0x40, 1);
        for (int i = 0; i < 109; ++i)
            put32(m_file, 0x4C + i * 4,
                  quint32(i) < fatSectors ? (i == 0 ? kFat : kWorkbook + kWorkbookSectors + i - 1) : kFree);
        put32(m_file, 0x44, kEnd);
        if (extraFatSectors > 0) {
            // The index sector: the table sectors the header has no room for,
            // then the next index sector.
            const quint32 firstExtra = kWorkbook + kWorkbookSectors;
            m_difat = firstExtra + quint32(extraFatSectors);
            put32(m_file, 0x44, m_difat);
            put32(m_file, 0x48, 1);
            for (int i = 0; i < kSector / 4; ++i)
                put32(m_file, offsetOf(m_difat) + i * 4, kFree);
            for (quint32 s = 108; s < quint32(extraFatSectors); ++s)
                put32(m_file, offsetOf(m_difat) + (s - 108) * 4, firstExtra + s);
            put32(m_file, offsetOf(m_difat) + kSector - 4, kEnd);
            m_file.replace(offsetOf(firstExtra), extraFatSectors * kSector,
                           QByteArray(extraFatSectors * kSector, '\xFF'));
        }

        for (quint32 s = 0; s < kSector / 4; ++s)
            setFat(s, kFree);
        setFat(kFat, kFatMark);
        setFat(kDirectory, kEnd);
        setFat(kMiniFat, kEnd);
        setFat(kMiniStream, kMiniStream + 1);
        setFat(kMiniStream + 1, kEnd);
        for (quint32 s = kWorkbook; s < kWorkbook + kWorkbookSectors; ++s)
            setFat(s, s + 1 < kWorkbook + kWorkbookSectors ? s + 1 : kEnd);

        for (quint32 s = 0; s < kSector / 4; ++s)
            setMiniFat(s, kFree);
        for (quint32 s = 0; s < 4; ++s)
            setMiniFat(s, s < 3 ? s + 1 : kEnd);

        entry(0, u"Root Entry", 5, kMiniStream, 2 * kSector);
        entry(1, u"Workbook", 2, kWorkbook, kWorkbookSectors * kSector);
        entry(2, u"Small", 2, 0, kSmallSize);
        m_file.replace(offsetOf(kWorkbook), workbook().size(), workbook());
        m_file.replace(offsetOf(kMiniStream), small().size(), small());
    }

    static QByteArray workbook() { return pattern(kWorkbookSectors * kSector, 1); }
    static QByteArray small() { return pattern(kSmallSize, 2); }

    void setFat(quint32 sector, quint32 next) { put32(m_file, offsetOf(kFat) + sector * 4, next); }
    void setMiniFat(quint32 sector, quint32 next) { put32(m_file, offsetOf(kMiniFat) + sector * 4, next); }
    void setWorkbook(const QByteArray& bytes) { m_file.replace(offsetOf(kWorkbook), bytes.size(), bytes); }
    void setSize(int entry, quint32 size) { put32(m_file, offsetOf(kDirectory) + entry * 128 + 0x78, size); }
    void setHeader(qsizetype at, quint32 value) { put32(m_file, at, value); }
    quint32 difatSector() const { return m_difat; }
    void setDifatNext(quint32 next) { put32(m_file, offsetOf(m_difat) + kSector - 4, next); }

    const QByteArray& bytes() const { return m_file; }

private:
    void entry(int index, std::u16string_view name, quint8 type, quint32 start, quint32 size)
    {
        const qsizetype at = offsetOf(kDirectory) + index * 128;
        for (size_t i = 0; i < name.size(); ++i)
            qToLittleEndian<quint16>(name[i], m_file.data() + at + qsizetype(i) * 2);
        qToLittleEndian<quint16>(quint16((name.size() + 1) * 2), m_file.data() + at + 0x40);
        m_file[at + 0x42] = char(type);
        // The root holds the first stream, which has the second beside it.
        put32(m_file, at + 0x44, kFree);
        put32(m_file, at + 0x48, index == 1 ? 2 : kFree);
        put32(m_file, at + 0x4C, index == 0 ? 1 : kFree);
        put32(m_file, at + 0x74, start);
        put32(m_file, at + 0x78, size);
    }

    QByteArray m_file;
    quint32 m_difat = kEnd;
};

// The file as made reads both streams; so does one whose table needs a
// further index sector. Nothing below is refused for its layout alone. A
// stream ends at its size, inside its last sector or sectors before its
// chain does. Each case has its own workbook bytes, so none is read back
// from memory an earlier case left.
TEST(CompoundFile, ReadsTheHandMadeLayout)
{
    struct Case {
        const char* what;
        int extraFatSectors;
        std::function<void(HandMadeFile&)> bend;
        qsizetype workbookSize;
    };
    const Case cases[] = {
        {"as made", 0, [](HandMadeFile&) {}, kWorkbookSectors * kSector},
        {"with a further index of the table", 235, [](HandMadeFile&) {}, kWorkbookSectors * kSector},
        {"the workbook ends inside its last sector", 0,
         [](HandMadeFile& f) {
             f.setHeader(0x38, 1000);
             f.setSize(1, 3001);
         },
         3001},
        {"the workbook ends sectors before its chain", 0,
         [](HandMadeFile& f) {
             f.setHeader(0x38, 1000);
             f.setSize(1, 1024);
         },
         1024},
    };
    int seed = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HandMadeFile file(c.extraFatSectors);
        const QByteArray content = pattern(kWorkbookSectors * kSector, ++seed);
        file.setWorkbook(content);
        c.bend(file);
        QString error;
        const auto workbook = readCompoundStream(file.bytes(), QStringLiteral("Workbook"), &error);
        ASSERT_TRUE(workbook.has_value()) << error.toStdString();
        EXPECT_EQ(*workbook, content.left(c.workbookSize));
        const auto small = readCompoundStream(file.bytes(), QStringLiteral("Small"), &error);
        ASSERT_TRUE(small.has_value()) << error.toStdString();
        EXPECT_EQ(*small, HandMadeFile::small());
    }
}

// A chain that comes back to a sector is refused there, whether it is the
// directory's, a stream's, the mini stream's or one of the tables'; so is a
// stream that claims more than the file can hold, before its chain is walked.
// Through the Excel source the refusal is the damaged workbook's message.
TEST(CompoundFile, RefusesChainsThatGoRoundOrOutgrowTheFile)
{
    const QString loops = QStringLiteral("工作簿的扇区链出现循环");
    const QString incomplete = QStringLiteral("工作簿不完整");
    const QString badTable = QStringLiteral("工作簿的分配表无效");
    struct Case {
        const char* what;
        int extraFatSectors;
        std::function<void(HandMadeFile&)> bend;
        QString stream;
        QString reason;
    };
    const Case cases[] = {
        {"the directory's chain loops on its sector", 0, [](HandMadeFile& f) { f.setFat(kDirectory, kDirectory); },
         QStringLiteral("Workbook"), loops},
        {"the workbook's chain loops on its first sector", 0, [](HandMadeFile& f) { f.setFat(kWorkbook, kWorkbook); },
         QStringLiteral("Workbook"), loops},
        {"the workbook's chain goes back to its start", 0,
         [](HandMadeFile& f) {
             f.setFat(kWorkbook + kWorkbookSectors - 1, kWorkbook);
             f.setSize(1, 6000);
         },
         QStringLiteral("Workbook"), loops},
        {"the mini stream's own chain loops", 0, [](HandMadeFile& f) { f.setFat(kMiniStream, kMiniStream); },
         QStringLiteral("Small"), loops},
        {"the mini table's chain loops", 0, [](HandMadeFile& f) { f.setFat(kMiniFat, kMiniFat); },
         QStringLiteral("Small"), loops},
        {"a chain in the mini stream loops", 0, [](HandMadeFile& f) { f.setMiniFat(1, 1); }, QStringLiteral("Small"),
         loops},
        {"the table's further index loops on its sector", 236, [](HandMadeFile& f) { f.setDifatNext(f.difatSector()); },
         QStringLiteral("Workbook"), QStringLiteral("工作簿的分配表出现循环")},
        {"the header lists a table sector twice", 0,
         [](HandMadeFile& f) {
             f.setHeader(0x2C, 2);
             f.setHeader(0x50, kFat);
         },
         QStringLiteral("Workbook"), badTable},
        {"a stream larger than the file, on a chain that goes round", 0,
         [](HandMadeFile& f) {
             f.setFat(kWorkbook + kWorkbookSectors - 1, kWorkbook);
             f.setSize(1, 1u << 30);
         },
         QStringLiteral("Workbook"), incomplete},
        {"a small stream larger than the mini stream", 0, [](HandMadeFile& f) { f.setSize(2, 3000); },
         QStringLiteral("Small"), incomplete},
        {"the workbook's chain ends before its size", 0, [](HandMadeFile& f) { f.setFat(kWorkbook + 5, kEnd); },
         QStringLiteral("Workbook"), incomplete},
        {"a chain in the mini stream ends before its size", 0, [](HandMadeFile& f) { f.setMiniFat(2, kEnd); },
         QStringLiteral("Small"), QStringLiteral("工作簿的扇区链无效")},
        {"the directory's chain leaves the file", 0, [](HandMadeFile& f) { f.setFat(kDirectory, 4000); },
         QStringLiteral("Workbook"), QStringLiteral("工作簿的扇区链无效")},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HandMadeFile file(c.extraFatSectors);
        c.bend(file);
        QString error;
        EXPECT_FALSE(readCompoundStream(file.bytes(), c.stream, &error).has_value());
        EXPECT_EQ(error, c.reason);

        if (c.stream != QStringLiteral("Workbook"))
            continue;
        const QString path = dir.filePath(QStringLiteral("bent.xls"));
        testsupport::writeFile(path, file.bytes());
        ExcelRowSource source(path);
        EXPECT_FALSE(source.open(&error));
        EXPECT_EQ(error, QStringLiteral("数据格式错误！Excel工作簿%1已损坏：%2").arg(path, c.reason));
    }
}

// A directory whose chain runs once through every sector of a large file
// and then comes back is refused on its sector numbers alone: the refusal
// adds a small part of the file to the memory in use, not a copy of it.
TEST(CompoundFile, RefusesALongLoopWithoutCopyingIt)
{
    const std::vector<std::uint8_t> made = xlsgen::loopingCompoundFile(8 << 20);
    const QByteArray file = QByteArray::fromRawData(reinterpret_cast<const char*>(made.data()), qsizetype(made.size()));
    if (!testsupport::resetPeakMemory())
        GTEST_SKIP() << "the system cannot reset the peak memory";
    const qint64 before = testsupport::memoryKiB("VmRSS");
    QString error;
    EXPECT_FALSE(readCompoundStream(file, QStringLiteral("Workbook"), &error).has_value());
    const qint64 peak = testsupport::memoryKiB("VmHWM");
    EXPECT_EQ(error, QStringLiteral("工作簿的扇区链出现循环"));
    EXPECT_LT((peak - before) * 1024, file.size() / 8) << "peak " << peak << " KiB, before " << before << " KiB";
}

} // namespace
