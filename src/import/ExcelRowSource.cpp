/*
 * Loads a whole .xls file into memory once and parses it as an ExcelWorkbook. The count is read
 * from the worksheet, and the copy from the workbook-level defined name of the same name.
 * excelNumber makes number cells come out the same way for both reads.
 */
#include "import/ExcelRowSource.h"

#include <QFile>

#include <cmath>

namespace importer {

namespace {

// Excel 97-2003 files stay far below this; a larger file is refused before
// it is read into memory.
constexpr qint64 kMaxWorkbookSize = 256LL * 1024 * 1024;

} // namespace

QVariant excelNumber(double value)
{
    // NaN and infinities are kept as doubles, because the conversion to qint64 below is undefined
    // for them.
    if (!std::isfinite(value))
        return value;
    // Below 1e15 a whole double converts exactly; for example, 20240131.0 becomes qint64 20240131.
    if (value == std::floor(value) && std::fabs(value) < 1e15)
        return qint64(value);
    // Other numbers are rounded through a 15-digit text; for example, 0.30000000000000004 comes
    // back as 0.3.
    return QString::number(value, 'g', 15).toDouble();
}

ExcelRowSource::ExcelRowSource(QString path, QString table)
    : m_path(std::move(path))
    , m_table(std::move(table))
{
}

const SourceRules& ExcelRowSource::rules() const
{
    static const SourceRules rules{
        .valRules = ValRules::Jet, .selectionFailure = QStringLiteral("数据格式错误！"), .trimPicDir = false};
    return rules;
}

bool ExcelRowSource::open(QString* error)
{
    // A workbook that is already parsed is kept, so a second open neither reads nor parses the
    // file again.
    if (m_workbook)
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
    // A short read is refused rather than parsed as a cut-off container.
    const QByteArray bytes = file.readAll();
    if (bytes.size() != file.size()) {
        *error = QStringLiteral("无法读取Excel工作簿%1").arg(m_path);
        return false;
    }
    ExcelWorkbook::Failure failure = ExcelWorkbook::Failure::Damaged;
    QString reason;
    m_workbook = ExcelWorkbook::parse(bytes, &failure, &reason);
    if (m_workbook)
        return true;
    if (failure == ExcelWorkbook::Failure::Encrypted)
        *error = QStringLiteral("Excel工作簿%1已加密，无法读取").arg(m_path);
    else
        *error = QStringLiteral("数据格式错误！Excel工作簿%1已损坏：%2").arg(m_path, reason);
    return false;
}

std::optional<SourceTable> ExcelRowSource::read(Read purpose, QString* error)
{
    if (!m_workbook) {
        *error = QStringLiteral("数据文件未打开");
        return std::nullopt;
    }
    if (purpose == Read::Count)
        return m_workbook->table(m_table, std::nullopt, error);
    const std::optional<NamedRange> range = m_workbook->globals().workbookRange(m_table);
    if (!range) {
        *error = QStringLiteral("工作簿中没有名称%1").arg(m_table);
        return std::nullopt;
    }
    return m_workbook->table(range->sheet, range, error);
}

} // namespace importer
