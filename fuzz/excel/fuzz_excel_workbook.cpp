// The Excel source on any bytes: the container, the global records, the
// worksheet "student", the defined name "student" and every other sheet, as
// the import reads them. A refusal always says why, and a table is always
// rectangular.
#include "FuzzCheck.h"
#include "import/ExcelWorkbook.h"

#include <cstdio>
#include <cstdlib>

namespace {

using fuzzcheck::fail;

void checkTable(const std::optional<importer::SourceTable>& table, const QString& error)
{
    if (!table) {
        if (error.isEmpty())
            fail("a sheet is refused without a reason");
        return;
    }
    if (table->columns.isEmpty())
        fail("a table without columns");
    for (const QVariantList& row : table->rows) {
        if (row.size() != table->columns.size())
            fail("a row is not as wide as the header");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray file = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    importer::ExcelWorkbook::Failure failure = importer::ExcelWorkbook::Failure::Damaged;
    QString reason;
    const std::optional<importer::ExcelWorkbook> workbook = importer::ExcelWorkbook::parse(file, &failure, &reason);
    if (!workbook) {
        if (failure == importer::ExcelWorkbook::Failure::Damaged && reason.isEmpty())
            fail("a damaged workbook is refused without a reason");
        return 0;
    }
    const importer::WorkbookGlobals& globals = workbook->globals();
    if (globals.sheets.size() != globals.sheetOffsets.size())
        fail("a sheet without its position");

    QString error;
    checkTable(workbook->table(QStringLiteral("student"), std::nullopt, &error), error);
    if (const auto range = globals.workbookRange(QStringLiteral("student"))) {
        error.clear();
        checkTable(workbook->table(range->sheet, range, &error), error);
    }
    for (qsizetype i = 0; i < globals.sheets.size() && i < 8; ++i) {
        if (globals.sheets.at(i).compare(QStringLiteral("student"), Qt::CaseInsensitive) == 0)
            continue; // read above
        error.clear();
        checkTable(workbook->table(globals.sheets.at(i), std::nullopt, &error), error);
    }
    return 0;
}
