// The workbook reader of our own against the workbook library it replaced
// (FreeXL, kept here as the reference), and on workbooks that lie or are
// damaged. Every workbook is written by the test.
#include "import/ExcelRowSource.h"
#include "import/ExcelWorkbook.h"
#include "import/SheetCells.h"
#include "support/test_support.h"

#include "XlsWriter.h"

#include <QTemporaryDir>
#include <freexl.h>
#include <gtest/gtest.h>

using namespace importer;

namespace {

QByteArray bytesOf(const std::vector<std::uint8_t>& data)
{
    return QByteArray(reinterpret_cast<const char*>(data.data()), qsizetype(data.size()));
}

QString pathOf(const QTemporaryDir& dir, const xlsgen::Book& book, const QString& name = QStringLiteral("list.xls"))
{
    const QString path = dir.filePath(name);
    testsupport::writeFile(path, bytesOf(xlsgen::xlsFile(book)));
    return path;
}

// A value as the import read it from FreeXL.
QVariant freexlValue(const FreeXL_CellValue& cell)
{
    switch (cell.type) {
    case FREEXL_CELL_INT:
        return qint64(cell.value.int_value);
    case FREEXL_CELL_DOUBLE:
        return excelNumber(cell.value.double_value);
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_DATETIME:
    case FREEXL_CELL_TIME:
        return cell.value.text_value ? QString::fromUtf8(cell.value.text_value) : QString();
    default:
        return {};
    }
}

QVariant ourValue(const SheetCells& cells, int row, int column)
{
    const QVariant value = cells.value(row, column);
    return value.typeId() == QMetaType::Double ? excelNumber(value.toDouble()) : value;
}

// Every cell of every sheet as FreeXL reads it equals ours; beyond the used
// part that we read FreeXL has only empty cells.
void expectSameAsFreexl(const QString& path)
{
    const void* handle = nullptr;
    ASSERT_EQ(freexl_open(path.toLocal8Bit().constData(), &handle), FREEXL_OK);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    ExcelWorkbook::Failure failure{};
    QString reason;
    const auto workbook = ExcelWorkbook::parse(file.readAll(), &failure, &reason);
    ASSERT_TRUE(workbook.has_value()) << reason.toStdString();

    unsigned int sheets = 0;
    ASSERT_EQ(freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &sheets), FREEXL_OK);
    ASSERT_EQ(qsizetype(sheets), workbook->globals().sheets.size());
    for (unsigned short s = 0; s < sheets; ++s) {
        const char* name = nullptr;
        ASSERT_EQ(freexl_get_worksheet_name(handle, s, &name), FREEXL_OK);
        EXPECT_EQ(QString::fromUtf8(name), workbook->globals().sheets.at(s));
        unsigned int rows = 0;
        unsigned short columns = 0;
        ASSERT_EQ(freexl_select_active_worksheet(handle, s), FREEXL_OK);
        ASSERT_EQ(freexl_worksheet_dimensions(handle, &rows, &columns), FREEXL_OK);
        const auto cells = workbook->cells(QString::fromUtf8(name), &reason);
        ASSERT_TRUE(cells.has_value()) << reason.toStdString();
        EXPECT_LE(cells->rows, int(rows));
        EXPECT_LE(cells->columns, int(columns));
        int differences = 0;
        for (unsigned int r = 0; r < rows; ++r) {
            for (unsigned short c = 0; c < columns; ++c) {
                FreeXL_CellValue cell;
                ASSERT_EQ(freexl_get_cell_value(handle, r, c, &cell), FREEXL_OK);
                const QVariant expected = freexlValue(cell);
                const QVariant actual = ourValue(*cells, int(r), c);
                if (expected != actual && differences++ < 10)
                    ADD_FAILURE() << name << " row " << r << " column " << c << ": FreeXL "
                                  << expected.toString().toStdString() << ", ours " << actual.toString().toStdString();
            }
        }
        EXPECT_EQ(differences, 0) << name;
    }
    freexl_close(handle);
}

} // namespace

TEST(ExcelWorkbook, ReadsEveryCellAsTheWorkbookLibraryDid)
{
    QTemporaryDir dir;
    SCOPED_TRACE("candidate list");
    expectSameAsFreexl(pathOf(dir, xlsgen::candidateBook(600)));

    // Dates and times of both day counts, around the leap day that the
    // workbook's calendar gives 1900, and shared strings long enough to run
    // over several CONTINUE records.
    xlsgen::Book book;
    xlsgen::Sheet sheet{u"dates", {}, 0, 0};
    sheet.rows.push_back({xlsgen::Cell::shared(u"serial"), xlsgen::Cell::shared(u"date")});
    for (double serial : {0.0, 1.0, 2.5, 59.0, 60.0, 61.0, 365.75, 1461.0, 36526.999999, 45292.0, 45657.5, 2958465.0})
        sheet.rows.push_back({xlsgen::Cell::value(serial), xlsgen::Cell::date(serial)});
    std::u16string longText;
    for (int i = 0; i < 6000; ++i)
        longText += i % 3 ? u'考' : u'a';
    sheet.rows.push_back({xlsgen::Cell::shared(longText), xlsgen::Cell::shared(longText.substr(5, 4100))});
    book.sheets.push_back(sheet);
    SCOPED_TRACE("dates and long texts");
    expectSameAsFreexl(pathOf(dir, book, QStringLiteral("dates.xls")));
}

// A DIMENSIONS record that claims a million rows or the whole grid costs
// nothing: the rows read are the rows present.
TEST(ExcelWorkbook, LyingDimensionsGiveTheRowsPresent)
{
    QTemporaryDir dir;
    const xlsgen::Book honest = xlsgen::candidateBook(300);
    ExcelRowSource reference(pathOf(dir, honest, QStringLiteral("honest.xls")));
    QString error;
    ASSERT_TRUE(reference.open(&error)) << error.toStdString();
    const auto expected = reference.read(RowSource::Read::Copy, &error);
    ASSERT_TRUE(expected.has_value()) << error.toStdString();
    ASSERT_EQ(expected->rows.size(), 300);

    const struct {
        std::uint32_t rows;
        std::uint16_t columns;
    } claims[] = {{1000000, 14}, {65536, 256}, {0xFFFFFFFF, 0xFFFF}};
    for (const auto& claim : claims) {
        SCOPED_TRACE(testing::Message() << claim.rows << " x " << claim.columns);
        xlsgen::Book lying = honest;
        lying.sheets[1].claimedRows = claim.rows;
        lying.sheets[1].claimedColumns = claim.columns;
        ExcelRowSource source(pathOf(dir, lying));
        ASSERT_TRUE(source.open(&error)) << error.toStdString();
        for (const auto purpose : {RowSource::Read::Count, RowSource::Read::Copy}) {
            const auto table = source.read(purpose, &error);
            ASSERT_TRUE(table.has_value()) << error.toStdString();
            EXPECT_EQ(table->columns, expected->columns);
            EXPECT_EQ(table->rows, expected->rows);
        }
    }
}

// A damaged workbook that is not encrypted says that its format is wrong;
// only a FILEPASS record says "encrypted".
TEST(ExcelWorkbook, DamagedWorkbooksSayTheirFormatIsWrong)
{
    QTemporaryDir dir;
    const xlsgen::Book book = xlsgen::candidateBook(40);
    const QByteArray stream = bytesOf(xlsgen::workbookStream(book));
    const qsizetype sstAt = stream.indexOf(QByteArray("\xFC\x00", 2));
    ASSERT_GT(sstAt, 0);
    // The second sheet, "student", is the one the count reads: its
    // BOUNDSHEET record and its first LABELSST record (the header's first cell).
    const QByteArray boundSheet("\x85\x00", 2);
    const qsizetype sheetAt = stream.indexOf(boundSheet, stream.indexOf(boundSheet) + 4);
    ASSERT_GT(sheetAt, 0);
    const QByteArray worksheetBof("\x09\x08\x10\x00\x00\x06\x10\x00", 8);
    const qsizetype studentAt = stream.indexOf(worksheetBof, stream.indexOf(worksheetBof) + 8);
    const qsizetype firstLabel = stream.indexOf(QByteArray("\xFD\x00\x0A\x00", 4), studentAt);
    ASSERT_GT(studentAt, sstAt);
    ASSERT_GT(firstLabel, studentAt);

    const auto withStream = [](const QByteArray& s) {
        return bytesOf(xlsgen::compoundFile(std::vector<std::uint8_t>(s.begin(), s.end())));
    };
    const auto patched = [&](qsizetype at, const QByteArray& bytes) {
        QByteArray s = stream;
        s.replace(at, bytes.size(), bytes);
        return withStream(s);
    };
    const struct {
        const char* what;
        QByteArray file;
        bool opens; // the damage lies in a sheet, read after the open
    } cases[] = {
        {"a shared string running past its table", patched(sstAt + 12, QByteArray("\xFF\xFF\x01", 3)), false},
        {"a cell beyond its sheet's dimensions", patched(firstLabel + 4, QByteArray("\x00\x40", 2)), true},
        {"a shared string that does not exist", patched(firstLabel + 10, QByteArray("\xFF\xFF\x00\x00", 4)), true},
        {"a sheet that begins nowhere", patched(sheetAt + 4, QByteArray("\xF0\xFF\x00\x00", 4)), true},
        {"a stream cut in the middle of a sheet", withStream(stream.left(stream.size() - 3000)), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = dir.filePath(QStringLiteral("damaged.xls"));
        testsupport::writeFile(path, c.file);
        ExcelRowSource source(path);
        QString error;
        const bool opened = source.open(&error);
        EXPECT_EQ(opened, c.opens) << error.toStdString();
        if (opened) {
            // The count reads the sheet "student", the second of three.
            EXPECT_FALSE(source.read(RowSource::Read::Count, &error).has_value());
        }
        EXPECT_TRUE(error.contains(QStringLiteral("数据格式错误！"))) << error.toStdString();
        EXPECT_FALSE(error.contains(QStringLiteral("加密"))) << error.toStdString();
    }

    xlsgen::Book encrypted = book;
    encrypted.encrypted = true;
    ExcelRowSource source(pathOf(dir, encrypted));
    QString error;
    EXPECT_FALSE(source.open(&error));
    EXPECT_TRUE(error.contains(QStringLiteral("已加密，无法读取"))) << error.toStdString();
}
