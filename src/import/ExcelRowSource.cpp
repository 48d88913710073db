#include "import/ExcelRowSource.h"

#include "import/CompoundFile.h"

#include <QFile>

#include <cmath>
#include <freexl.h>

namespace importer {

namespace {

// Excel 97-2003 files stay far below this; a larger file is refused before
// it is read into memory.
constexpr qint64 kMaxWorkbookSize = 256LL * 1024 * 1024;

QVariant cellValue(const FreeXL_CellValue& cell)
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

} // namespace

QVariant excelNumber(double value)
{
    if (!std::isfinite(value))
        return value;
    if (value == std::floor(value) && std::fabs(value) < 1e15)
        return qint64(value);
    return QString::number(value, 'g', 15).toDouble();
}

ExcelRowSource::ExcelRowSource(QString path, QString table)
    : m_path(std::move(path))
    , m_table(std::move(table))
{
}

ExcelRowSource::~ExcelRowSource()
{
    if (m_handle)
        freexl_close(m_handle);
}

const SourceRules& ExcelRowSource::rules() const
{
    static const SourceRules rules = [] {
        SourceRules r;
        r.valRules = ValRules::Jet;
        r.selectionFailure = QStringLiteral("数据格式错误！");
        r.subjectColumn = QStringLiteral("Exm_Subject");
        r.trimAllValues = false;
        r.trimPicDir = false;
        return r;
    }();
    return rules;
}

bool ExcelRowSource::open(QString* error)
{
    if (m_handle)
        return true;
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("无法打开Excel工作簿%1").arg(m_path);
        return false;
    }
    if (file.size() > kMaxWorkbookSize) {
        *error = QStringLiteral("Excel工作簿%1过大").arg(m_path);
        return false;
    }
    const QByteArray bytes = file.readAll();
    if (bytes.size() != file.size()) {
        *error = QStringLiteral("无法读取Excel工作簿%1").arg(m_path);
        return false;
    }
    QString reason;
    const std::optional<QByteArray> stream = readCompoundStream(bytes, QStringLiteral("Workbook"), &reason);
    std::optional<WorkbookGlobals> globals;
    if (stream)
        globals = readWorkbookGlobals(*stream, &reason);
    if (!globals) {
        *error = QStringLiteral("无法读取Excel工作簿%1：%2").arg(m_path, reason);
        return false;
    }
    if (globals->encrypted) {
        *error = QStringLiteral("Excel工作簿%1已加密，无法读取").arg(m_path);
        return false;
    }
    const void* handle = nullptr;
    if (freexl_open(m_path.toLocal8Bit().constData(), &handle) != FREEXL_OK) {
        if (handle)
            freexl_close(handle);
        *error = QStringLiteral("无法读取Excel工作簿%1").arg(m_path);
        return false;
    }
    unsigned int password = 0;
    if (freexl_get_info(handle, FREEXL_BIFF_PASSWORD, &password) != FREEXL_OK || password != FREEXL_BIFF_PLAIN) {
        freexl_close(handle);
        *error = QStringLiteral("Excel工作簿%1已加密，无法读取").arg(m_path);
        return false;
    }
    m_handle = handle;
    m_globals = *globals;
    return true;
}

std::optional<SourceTable> ExcelRowSource::read(Read purpose, QString* error)
{
    if (!m_handle) {
        *error = QStringLiteral("数据文件未打开");
        return std::nullopt;
    }
    if (purpose == Read::Count)
        return readSheet(m_table, std::nullopt, error);
    const std::optional<NamedRange> range = m_globals.workbookRange(m_table);
    if (!range) {
        *error = QStringLiteral("工作簿中没有名称%1").arg(m_table);
        return std::nullopt;
    }
    return readSheet(range->sheet, range, error);
}

std::optional<SourceTable> ExcelRowSource::readSheet(const QString& sheet, const std::optional<NamedRange>& range,
                                                     QString* error)
{
    unsigned int sheetCount = 0;
    if (freexl_get_info(m_handle, FREEXL_BIFF_SHEET_COUNT, &sheetCount) != FREEXL_OK)
        sheetCount = 0;
    int index = -1;
    for (unsigned int i = 0; i < sheetCount && i < 0xFFFF && index < 0; ++i) {
        const char* name = nullptr;
        if (freexl_get_worksheet_name(m_handle, static_cast<unsigned short>(i), &name) == FREEXL_OK && name
            && QString::fromUtf8(name).compare(sheet, Qt::CaseInsensitive) == 0)
            index = static_cast<int>(i);
    }
    unsigned int rows = 0;
    unsigned short columns = 0;
    if (index < 0 || freexl_select_active_worksheet(m_handle, static_cast<unsigned short>(index)) != FREEXL_OK
        || freexl_worksheet_dimensions(m_handle, &rows, &columns) != FREEXL_OK) {
        *error = QStringLiteral("工作簿中没有工作表%1").arg(sheet);
        return std::nullopt;
    }

    // The range's cells beyond the sheet's used part are empty.
    const int firstRow = range ? range->firstRow : 0;
    const int lastRow = range ? std::min<int>(range->lastRow, int(rows) - 1) : int(rows) - 1;
    const int firstColumn = range ? range->firstColumn : 0;
    const int lastColumn = range ? range->lastColumn : int(columns) - 1;
    const auto value = [&](int row, int column, bool* ok) -> QVariant {
        if (row >= int(rows) || column >= int(columns))
            return {};
        FreeXL_CellValue cell;
        if (freexl_get_cell_value(m_handle, static_cast<unsigned int>(row), static_cast<unsigned short>(column), &cell)
            != FREEXL_OK) {
            *ok = false;
            return {};
        }
        return cellValue(cell);
    };

    SourceTable table;
    bool ok = true;
    if (firstRow > lastRow || firstColumn > lastColumn) {
        *error = QStringLiteral("工作表%1没有列名").arg(sheet);
        return std::nullopt;
    }
    for (int column = firstColumn; column <= lastColumn; ++column) {
        const QString name = value(firstRow, column, &ok).toString();
        table.columns.append(name.isEmpty() ? QStringLiteral("F%1").arg(column - firstColumn + 1) : name);
    }
    for (int row = firstRow + 1; row <= lastRow; ++row) {
        QVariantList values;
        values.reserve(lastColumn - firstColumn + 1);
        for (int column = firstColumn; column <= lastColumn; ++column)
            values.append(value(row, column, &ok));
        table.rows.append(values);
    }
    if (!ok) {
        *error = QStringLiteral("无法读取工作表%1的单元格").arg(sheet);
        return std::nullopt;
    }
    return table;
}

} // namespace importer
