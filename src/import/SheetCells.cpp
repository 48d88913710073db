/*
 * Reads one worksheet of a workbook stream into SheetCells, a map from a key built from row and
 * column to value. readSheetCells() walks the records from the sheet's BOF to its matching EOF and
 * hands each record of the sheet's own level to SheetReader::record(), which decodes numbers, RK
 * numbers, texts, shared-string references and booleans. Numbers whose cell format has a date or
 * time shape become texts through dateText(). Any damaged record, out-of-range cell or oversized
 * sheet stops the read with a reason in *error.
 */
#include "import/SheetCells.h"

#include "import/BiffText.h"
#include "import/LittleEndian.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace importer {

namespace {

constexpr quint16 kBof = 0x0809;
constexpr quint16 kEof = 0x000A;
constexpr quint16 kDimensions = 0x0200;
constexpr quint16 kNumber = 0x0203;
constexpr quint16 kRk = 0x027E;
constexpr quint16 kMulRk = 0x00BD;
constexpr quint16 kLabel = 0x0204;
constexpr quint16 kLabelSst = 0x00FD;
constexpr quint16 kBoolErr = 0x0205;

constexpr quint32 kMaxRows = 65536;
constexpr quint32 kMaxColumns = 256;
// Far above any candidate list (65,536 rows of 32 columns); a sheet with
// more cells is refused before it takes the memory.
constexpr qsizetype kMaxCells = qsizetype(1) << 21;

// An RK number: a whole number in the upper 30 bits, or the upper 30 bits of
// a double; either divided by 100 when the lowest bit is set.
QVariant rkValue(quint32 rk, bool* whole)
{
    // Example: rk 0x0A has bit 1 set and bit 0 clear, giving the whole number 10 >> 2 = 2; 0x0B
    // gives 2 / 100 = 0.02.
    const bool hundredths = (rk & 0x01) != 0;
    if (rk & 0x02) {
        // The cast to a signed value before the shift keeps negative whole numbers negative.
        const qint32 number = static_cast<qint32>(rk) >> 2;
        *whole = !hundredths;
        if (!hundredths)
            return qint64(number);
        return double(number) / 100.0;
    }
    // Only the upper 30 bits of the double are stored; the two flag bits are cleared and the lower
    // 32 bits stay zero.
    const quint64 bits = quint64(rk & 0xFFFFFFFCu) << 32;
    double number = 0;
    std::memcpy(&number, &bits, sizeof number);
    *whole = false;
    return hundredths ? number / 100.0 : number;
}

bool leapYear(qint64 year)
{
    // Every fourth year, 1900 included, as the workbook's own calendar has it.
    return year % 4 == 0;
}

int monthLength(int month, qint64 year)
{
    switch (month) {
    case 2:
        return leapYear(year) ? 29 : 28;
    case 4:
    case 6:
    case 9:
    case 11:
        return 30;
    default:
        return 31;
    }
}

QString dayText(qint64 serial, bool dates1904)
{
    // Day 1 is 1900-01-01 (1904-01-02 in the 1904 system); counted from the
    // first of January of a leap year, four years are always 1,461 days.
    qint64 year = dates1904 ? 1904 : 1900;
    // Example: serial 60 in the 1900 system gives days 59; 31 days of January leave 28, which is
    // below February's 29, so the result is 1900-02-29.
    qint64 days = dates1904 ? std::max<qint64>(serial, 1) : std::max<qint64>(serial - 1, 0);
    // Whole four-year blocks are taken at once, so large serials need at most three further steps
    // of the year loop.
    year += 4 * (days / 1461);
    days %= 1461;
    while (days >= (leapYear(year) ? 366 : 365)) {
        days -= leapYear(year) ? 366 : 365;
        ++year;
    }
    int month = 1;
    while (days >= monthLength(month, year)) {
        days -= monthLength(month, year);
        ++month;
    }
    return QStringLiteral("%1-%2-%3")
        .arg(year, 4, 10, QLatin1Char('0'))
        .arg(month, 2, 10, QLatin1Char('0'))
        .arg(days + 1, 2, 10, QLatin1Char('0'));
}

QString timeText(double fraction)
{
    // Rounded to whole seconds; for example, a fraction of 0.5 gives 43,200 seconds, shown as
    // 12:00:00.
    long seconds = std::lround(86400.0 * fraction);
    const long hours = seconds / 3600;
    seconds -= hours * 3600;
    const long minutes = seconds / 60;
    seconds -= minutes * 60;
    return QStringLiteral("%1:%2:%3")
        .arg(hours, 2, 10, QLatin1Char('0'))
        .arg(minutes, 2, 10, QLatin1Char('0'))
        .arg(seconds, 2, 10, QLatin1Char('0'));
}

// Gathers the cells of one sheet level; take() may be used only once, since it moves the cells
// out.
class SheetReader {
public:
    SheetReader(const WorkbookGlobals& globals, QString* error)
        : m_globals(globals)
        , m_error(error)
    {
    }

    bool record(quint16 type, const char* body, quint16 length)
    {
        switch (type) {
        case kDimensions:
            if (length < 12)
                return fail(QStringLiteral("工作表的范围记录已损坏"));
            m_dimensioned = true;
            // The dimension limits are capped to the format's largest sheet, so put() refuses
            // cells outside both the record's range and the format's.
            m_dimensionRows = std::min(u32(body + 4), kMaxRows);
            m_dimensionColumns = std::min<quint32>(u16(body + 10), kMaxColumns);
            return true;
        case kNumber: {
            if (length < 14)
                return damagedCell();
            double number = 0;
            std::memcpy(&number, body + 6, sizeof number);
            return put(u16(body), u16(body + 2), shaped(number, u16(body + 4), false));
        }
        case kRk: {
            if (length < 10)
                return damagedCell();
            bool whole = false;
            const QVariant number = rkValue(u32(body + 6), &whole);
            return put(u16(body), u16(body + 2), shaped(number, u16(body + 4), whole));
        }
        case kMulRk: {
            if (length < 6)
                return damagedCell();
            const quint16 row = u16(body);
            quint32 column = u16(body + 2);
            // Each entry is six bytes, a format index and then an RK number; the condition leaves
            // the last two bytes of the record unread as cells, and the column grows by one per
            // entry.
            for (quint32 at = 4; at + 6 < length; at += 6, ++column) {
                bool whole = false;
                const QVariant number = rkValue(u32(body + at + 2), &whole);
                if (!put(row, column, shaped(number, u16(body + at), whole)))
                    return false;
            }
            return true;
        }
        case kLabel: {
            if (length < 9)
                return damagedCell();
            const QByteArray data = QByteArray::fromRawData(body, length);
            qsizetype end = 0;
            // The text's length is at offset 6 and the string itself starts at offset 8; a string
            // running past the record marks the cell as damaged.
            const std::optional<QString> text = biffUnicodeString(data, 8, u16(body + 6), &end);
            if (!text)
                return damagedCell();
            return put(u16(body), u16(body + 2), *text);
        }
        case kLabelSst: {
            if (length < 10)
                return damagedCell();
            const quint32 index = u32(body + 6);
            // An index past the shared-string table fails the whole sheet rather than leaving the
            // cell empty.
            if (index >= quint32(m_globals.sharedStrings.size()))
                return fail(QStringLiteral("单元格引用了不存在的共享字符串"));
            return put(u16(body), u16(body + 2), m_globals.sharedStrings.at(qsizetype(index)));
        }
        case kBoolErr:
            if (length < 8)
                return damagedCell();
            // Any non-zero value byte is stored as 1, any other as 0.
            return put(u16(body), u16(body + 2), qint64(body[6] != 0 ? 1 : 0));
        default:
            return true;
        }
    }

    SheetCells take()
    {
        // An empty sheet gives 0 rows and 0 columns, since both last indexes start at -1.
        m_cells.rows = m_lastRow + 1;
        m_cells.columns = m_lastColumn + 1;
        return std::move(m_cells);
    }

    bool fail(const QString& reason)
    {
        *m_error = reason;
        return false;
    }

private:
    bool damagedCell() { return fail(QStringLiteral("工作表的单元格记录已损坏")); }

    QVariant shaped(const QVariant& number, quint16 xf, bool whole) const
    {
        const NumberShape shape = m_globals.formats.shapeOf(xf);
        const double value = number.toDouble();
        // Non-finite values are passed through as numbers, because they have no day to show.
        if (shape == NumberShape::Number || !std::isfinite(value))
            return number;
        return dateText(value, shape, m_globals.formats.dates1904, whole);
    }

    bool put(quint32 row, quint32 column, const QVariant& value)
    {
        if (row >= kMaxRows || column >= kMaxColumns
            || (m_dimensioned && (row >= m_dimensionRows || column >= m_dimensionColumns)))
            return fail(QStringLiteral("单元格在工作表的范围之外"));
        const quint32 key = SheetCells::key(int(row), int(column));
        // At the cap, a cell that already exists may still be overwritten; only new cells are
        // refused.
        if (m_cells.values.size() >= kMaxCells && !m_cells.values.contains(key))
            return fail(QStringLiteral("工作表的单元格过多"));
        m_cells.values.insert(key, value);
        m_lastRow = std::max(m_lastRow, int(row));
        m_lastColumn = std::max(m_lastColumn, int(column));
        return true;
    }

    const WorkbookGlobals& m_globals;
    QString* m_error;
    SheetCells m_cells;
    bool m_dimensioned = false;
    quint32 m_dimensionRows = 0;
    quint32 m_dimensionColumns = 0;
    int m_lastRow = -1;
    int m_lastColumn = -1;
};

} // namespace

QString dateText(double number, NumberShape shape, bool dates1904, bool whole)
{
    constexpr double kLowest = double(std::numeric_limits<int>::min());
    constexpr double kHighest = double(std::numeric_limits<int>::max());
    const double day = std::floor(number);
    // Clamping to the int range before the conversion keeps huge or infinite numbers from
    // overflowing qint64.
    const qint64 serial = qint64(std::clamp(day, kLowest, kHighest));
    // Whole RK numbers carry no time of day, so their fraction is taken as zero.
    const double fraction = whole ? 0.0 : number - day;
    switch (shape) {
    case NumberShape::Date:
        return dayText(serial, dates1904);
    case NumberShape::DateTime:
        return dayText(serial, dates1904) + QLatin1Char(' ') + timeText(fraction);
    case NumberShape::Time:
        return timeText(fraction);
    case NumberShape::Number:
        break;
    }
    // The Number shape gives an empty text; shaped() never sends it here.
    return {};
}

std::optional<SheetCells> readSheetCells(const QByteArray& stream, quint32 offset, const WorkbookGlobals& globals,
                                         QString* error)
{
    SheetReader reader(globals, error);
    const char* data = stream.constData();
    qsizetype at = offset;
    // The read must start on a BOF record, or the sheet offset from the workbook is taken as
    // invalid.
    if (at + 4 > stream.size() || u16(data + at) != kBof) {
        reader.fail(QStringLiteral("工作表的位置无效"));
        return std::nullopt;
    }
    // Charts and other objects bring BOF ... EOF blocks of their own.
    int depth = 0;
    while (true) {
        if (at + 4 > stream.size()) {
            reader.fail(QStringLiteral("工作表没有结束记录"));
            return std::nullopt;
        }
        const quint16 type = u16(data + at);
        const quint16 length = u16(data + at + 2);
        // Every record's declared length is checked against the stream before its body is used.
        if (at + 4 + length > stream.size()) {
            reader.fail(QStringLiteral("工作表的记录已损坏"));
            return std::nullopt;
        }
        const char* body = data + at + 4;
        at += 4 + length;
        if (type == kBof) {
            ++depth;
        } else if (type == kEof) {
            // The EOF that brings depth back to 0 closes the sheet itself and ends the read.
            if (--depth == 0)
                break;
        } else if (depth == 1 && !reader.record(type, body, length)) {
            return std::nullopt;
        }
    }
    return reader.take();
}

} // namespace importer
