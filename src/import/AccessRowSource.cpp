/*
 * Reads one table of an Access database through libmdb into a SourceTable of typed QVariants.
 * open() opens the file once and sets the date and boolean text formats that typedValue relies on.
 * read() reads the table on its first successful call and hands back the cached result afterwards,
 * whatever the purpose. Values come from bound column buffers, while Null comes from each row's
 * own null mask. A file that is not whole pages, or a table that yields fewer rows than its
 * definition counts, fails the read.
 */
#include "import/AccessRowSource.h"

#include <QFileInfo>

#include <mdbtools.h>

#include <vector>

namespace importer {

namespace {

// Keeps the low 13 bits of the row offset that mdb_find_row gives; the higher bits are dropped
// before the offset goes to mdb_crack_row.
constexpr int kOffsetMask = 0x1fff;

MdbHandle* handleOf(void* handle)
{
    return static_cast<MdbHandle*>(handle);
}

// Converts bound text by column type. Booleans are true only for "1", the form set in open().
// Integer types go through toLongLong, which gives 0 on text it cannot parse. Every other type,
// dates included, stays text.
QVariant typedValue(const MdbColumn& column, const char* text)
{
    const QString value = QString::fromUtf8(text);
    switch (column.col_type) {
    case MDB_BOOL:
        return value == QLatin1String("1");
    case MDB_BYTE:
    case MDB_INT:
    case MDB_LONGINT:
        return value.toLongLong();
    case MDB_FLOAT:
    case MDB_DOUBLE:
    case MDB_MONEY:
    case MDB_NUMERIC: {
        // The C locale of the process decides the decimal mark of the text.
        QString number = value;
        number.replace(u',', u'.');
        return number.toDouble();
    }
    default:
        return value;
    }
}

// Frees the table definition on every return path of readTable, including the failure returns.
struct TableDef {
    MdbTableDef* table = nullptr;
    ~TableDef()
    {
        if (table)
            mdb_free_tabledef(table);
    }
};

} // namespace

AccessRowSource::AccessRowSource(QString path, QString table)
    : m_path(std::move(path))
    , m_table(std::move(table))
{
}

AccessRowSource::~AccessRowSource()
{
    if (m_handle)
        mdb_close(handleOf(m_handle));
}

const SourceRules& AccessRowSource::rules() const
{
    static const SourceRules rules{
        .valRules = ValRules::Jet, .selectionFailure = QStringLiteral("数据库格式错误！"), .trimPicDir = true};
    return rules;
}

bool AccessRowSource::open(QString* error)
{
    // A second call keeps the existing handle, so the formats below are set once per handle.
    if (m_handle)
        return true;
    MdbHandle* mdb = mdb_open(m_path.toLocal8Bit().constData(), MDB_NOFLAGS);
    if (!mdb) {
        *error = QStringLiteral("无法打开Access数据库文件%1").arg(m_path);
        return false;
    }
    // Dates come back in this text pattern and booleans as 1 or 0.
    mdb_set_date_fmt(mdb, "%Y-%m-%d %H:%M:%S");
    mdb_set_boolean_fmt_numbers(mdb);
    m_handle = mdb;
    return true;
}

std::optional<SourceTable> AccessRowSource::read(Read, QString* error)
{
    // A failed read leaves the cache empty, so the next call reads again and sets the error again.
    if (!m_cache)
        m_cache = readTable(error);
    return m_cache;
}

std::optional<SourceTable> AccessRowSource::readTable(QString* error)
{
    MdbHandle* mdb = handleOf(m_handle);
    if (!mdb) {
        *error = QStringLiteral("数据文件未打开");
        return std::nullopt;
    }
    QByteArray tableName = m_table.toUtf8();
    TableDef def;
    def.table = mdb_read_table_by_name(mdb, tableName.data(), MDB_TABLE);
    if (!def.table || !mdb_read_columns(def.table)) {
        *error = QStringLiteral("数据库中没有表%1").arg(m_table);
        return std::nullopt;
    }
    MdbTableDef* table = def.table;
    const unsigned int columnCount = table->num_cols;

    // A database is whole pages. libmdb ends a table at a page it cannot
    // read as if the table ended there: a cut file would read as a shorter
    // list. The row count of the table definition tells.
    const qint64 size = QFileInfo(m_path).size();
    // Example: with 4096-byte pages, a file of 8192 bytes passes and one of 8000 bytes fails. A
    // page size of zero or less also fails, which keeps the modulo from dividing by zero.
    if (mdb->fmt->pg_size <= 0 || size % mdb->fmt->pg_size != 0) {
        *error = QStringLiteral("Access数据库文件%1不完整").arg(m_path);
        return std::nullopt;
    }

    SourceTable result;
    // One buffer per column, one byte longer than bind_size.
    std::vector<std::vector<char>> buffers(columnCount, std::vector<char>(mdb->bind_size + 1));
    std::vector<const MdbColumn*> columns(columnCount);
    for (unsigned int i = 0; i < columnCount; ++i) {
        const auto* column = static_cast<const MdbColumn*>(g_ptr_array_index(table->columns, i));
        columns[i] = column;
        result.columns.append(QString::fromUtf8(column->name));
        // libmdb numbers bound columns from 1.
        mdb_bind_column(table, static_cast<int>(i) + 1, buffers[i].data(), nullptr);
    }

    // The bound texts cannot tell Null from an empty text; the row's null
    // mask can. After a fetch the row still lies in the page buffer.
    std::vector<MdbField> fields(columnCount);
    std::vector<bool> isNull(columnCount);
    mdb_rewind_table(table);
    while (mdb_fetch_row(table)) {
        std::fill(isNull.begin(), isNull.end(), false);
        int start = 0;
        size_t size = 0;
        // cur_row has already moved past the fetched row, so the row just read is cur_row - 1.
        // When the lookup fails, no column of the row counts as Null.
        if (mdb_find_row(mdb, static_cast<int>(table->cur_row) - 1, &start, &size) == 0) {
            const int cracked = mdb_crack_row(table, start & kOffsetMask, size, fields.data());
            for (int f = 0; f < cracked && f < static_cast<int>(columnCount); ++f) {
                const int index = fields[f].colnum;
                // Boolean columns keep their bound value, and field numbers outside the column
                // range are ignored.
                if (index >= 0 && index < static_cast<int>(columnCount) && columns[index]->col_type != MDB_BOOL)
                    isNull[index] = fields[f].is_null != 0;
            }
        }
        QVariantList row;
        row.reserve(columnCount);
        for (unsigned int i = 0; i < columnCount; ++i)
            row.append(isNull[i] ? QVariant() : typedValue(*columns[i], buffers[i].data()));
        result.rows.append(row);
    }
    // A table cut short by an unreadable page ends the fetch loop early; this count check turns
    // that into an error.
    if (result.rows.size() < qsizetype(table->num_rows)) {
        *error = QStringLiteral("表%1应有%2行，只能读出%3行").arg(m_table).arg(table->num_rows).arg(result.rows.size());
        return std::nullopt;
    }
    return result;
}

} // namespace importer
