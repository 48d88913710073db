#pragma once

#include "import/ExcelWorkbook.h"
#include "import/RowSource.h"

#include <QString>

namespace importer {

// An Excel 97-2003 workbook (.xls). The count reads the worksheet `student`;
// the copy reads the workbook-level defined name `student`. Cells are read
// as they are typed: texts keep their blanks, a number cell gives its value
// to 15 significant digits (whole numbers as whole numbers), a number that
// its format shows as a date or time gives that date or time as text
// ("2024-01-31", "2024-01-31 08:30:00", "08:30:00"), an empty cell is
// Null. The first row of the sheet or range holds the column names. A
// damaged workbook fails with a text of the "数据格式错误！" family, an
// encrypted one with "已加密，无法读取".
class ExcelRowSource final : public RowSource {
public:
    explicit ExcelRowSource(QString path, QString table = QStringLiteral("student"));

    const SourceRules& rules() const override;
    bool open(QString* error) override;
    std::optional<SourceTable> read(Read purpose, QString* error) override;

private:
    QString m_path;
    QString m_table;
    std::optional<ExcelWorkbook> m_workbook;
};

// A number cell's value as the import reads it: a whole number of at most
// 15 digits as qint64, any other number rounded to 15 significant digits.
QVariant excelNumber(double value);

} // namespace importer
