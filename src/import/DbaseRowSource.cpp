#include "import/DbaseRowSource.h"

#include "import/LittleEndian.h"
#include "import/TextDecoder.h"

#include "core/paths/ProgramTree.h"

#include <QFile>
#include <QFileInfo>

#include <shapefil.h>

#include <cstdio>
#include <cstring>
#include <optional>

namespace importer {

namespace {

struct DbfFile {
    DBFHandle handle = nullptr;
    ~DbfFile()
    {
        if (handle)
            DBFClose(handle);
    }
};

// shapelib looks for "name.dbf" or "name.DBF" and the same for the .cpg
// side file; lists made on Windows spell them any way ("List.Dbf").
SAFile openIgnoringCase(const char* filename, const char* access)
{
    if (FILE* file = std::fopen(filename, access))
        return reinterpret_cast<SAFile>(file);
    if (std::strpbrk(access, "wa+"))
        return nullptr;
    const QFileInfo info(QString::fromLocal8Bit(filename));
    const QString found = core::ProgramTree::findExisting(info.absolutePath(), {info.fileName()});
    return reinterpret_cast<SAFile>(std::fopen(found.toLocal8Bit().constData(), access));
}

double numberInCLocale(const char* text)
{
    return QByteArray(text).trimmed().toDouble();
}

// nullopt when the field holds no number: the engine cannot compare it.
std::optional<QVariant> numberValue(const char* text, int decimals)
{
    const QByteArray trimmed = QByteArray(text).trimmed();
    bool ok = false;
    if (decimals == 0) {
        const qint64 whole = trimmed.toLongLong(&ok);
        if (ok)
            return whole;
    }
    const double number = trimmed.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return number;
}

// The table's layout checked against the file before shapelib reads it.
// shapelib trusts the header: a record count or length beyond the file makes
// it reserve memory for records that are not there and hand out null values
// after a short read.
bool layoutFitsTheFile(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("无法读取dBase文件%1").arg(path);
        return false;
    }
    *error = QStringLiteral("dBase文件%1已损坏").arg(path);
    const qint64 size = file.size();
    const QByteArray header = file.read(32);
    if (header.size() < 32)
        return false;
    const quint32 recordCount = u32(header, 4);
    const quint16 headerLength = u16(header, 8);
    const quint16 recordLength = u16(header, 10);
    if (headerLength <= 32 || headerLength > size)
        return false;
    const QByteArray descriptors = file.read(headerLength - 32);
    if (descriptors.size() != headerLength - 32)
        return false;

    // 32-byte field descriptors up to the terminator; the record is the
    // deletion flag and the fields. Widths as shapelib reads them: text
    // fields may use the decimals byte as the high byte.
    qint64 fieldsWidth = 1;
    qsizetype at = 0;
    for (;; at += 32) {
        if (at >= descriptors.size())
            return false;
        const auto* field = reinterpret_cast<const uchar*>(descriptors.constData()) + at;
        if (field[0] == 0x0D)
            break;
        if (at + 32 > descriptors.size())
            return false;
        const bool numeric = field[11] == 'N' || field[11] == 'F';
        fieldsWidth += numeric ? field[16] : field[16] + 256 * field[17];
    }
    if (at == 0 || fieldsWidth != recordLength)
        return false;
    if (qint64(headerLength) + qint64(recordCount) * recordLength > size)
        return false;
    error->clear();
    return true;
}

} // namespace

DbaseRowSource::DbaseRowSource(QString path)
    : m_path(std::move(path))
{
}

const SourceRules& DbaseRowSource::rules() const
{
    static const SourceRules rules{.valRules = ValRules::FoxPro,
                                   .selectionFailure = QStringLiteral("数据格式错误！"),
                                   .subjectColumn = QStringLiteral("Exm_Subjec"),
                                   .trimAllValues = true,
                                   .trimPicDir = true};
    return rules;
}

bool DbaseRowSource::open(QString* error)
{
    // The table's folder is what is opened first; the table itself is read
    // with the selection, whose failure has its own text.
    if (!QFileInfo(QFileInfo(m_path).absolutePath()).isDir()) {
        *error = QStringLiteral("找不到文件夹%1").arg(QFileInfo(m_path).absolutePath());
        return false;
    }
    return true;
}

std::optional<SourceTable> DbaseRowSource::read(Read, QString* error)
{
    if (!m_cache)
        m_cache = readTable(error);
    return m_cache;
}

std::optional<SourceTable> DbaseRowSource::readTable(QString* error)
{
    const QFileInfo info(m_path);
    if (!layoutFitsTheFile(core::ProgramTree::findExisting(info.absolutePath(), {info.fileName()}), error))
        return std::nullopt;

    DbfFile file;
    SAHooks hooks;
    SASetupDefaultHooks(&hooks);
    hooks.FOpen = openIgnoringCase;
    hooks.Atof = numberInCLocale;
    file.handle = DBFOpenLL(m_path.toLocal8Bit().constData(), "rb", &hooks);
    if (!file.handle) {
        *error = QStringLiteral("无法读取dBase文件%1").arg(m_path);
        return std::nullopt;
    }
    DBFHandle dbf = file.handle;
    m_encoding = dbaseEncoding(DBFGetCodePage(dbf));
    const TextDecoder decoder(m_encoding);
    m_encoding = decoder.encoding();

    const int fieldCount = DBFGetFieldCount(dbf);
    SourceTable result;
    QList<char> types;
    QList<int> decimals;
    for (int f = 0; f < fieldCount; ++f) {
        char name[XBASE_FLDNAME_LEN_READ + 1] = {};
        int width = 0;
        int places = 0;
        DBFGetFieldInfo(dbf, f, name, &width, &places);
        result.columns.append(decoder.decode(name, static_cast<qsizetype>(std::strlen(name))));
        types.append(DBFGetNativeFieldType(dbf, f));
        decimals.append(places);
    }

    // The count fits the file (checked above), so the reservation is bounded.
    const int recordCount = DBFGetRecordCount(dbf);
    result.rows.reserve(recordCount);
    const auto damaged = [&](int record) {
        *error = QStringLiteral("dBase文件%1的第%2条记录已损坏").arg(m_path).arg(record + 1);
        return std::nullopt;
    };
    for (int r = 0; r < recordCount; ++r) {
        // Every record starts with its deletion flag; anything else means the
        // records are not where the header says.
        const char* tuple = DBFReadTuple(dbf, r);
        if (!tuple || (tuple[0] != ' ' && tuple[0] != '*'))
            return damaged(r);
        if (tuple[0] == '*')
            continue;
        QVariantList row;
        row.reserve(fieldCount);
        for (int f = 0; f < fieldCount; ++f) {
            const char type = types.at(f);
            // shapelib trims the field's padding already; null after a
            // failed read.
            const char* text = DBFReadStringAttribute(dbf, r, f);
            if (!text)
                return damaged(r);
            if (type == 'C' || type == 'M') {
                row.append(trimBlanks(decoder.decode(text, static_cast<qsizetype>(std::strlen(text)))));
            } else if (DBFIsAttributeNULL(dbf, r, f)) {
                row.append(QVariant());
            } else if (type == 'N' || type == 'F') {
                const std::optional<QVariant> number = numberValue(text, decimals.at(f));
                if (!number)
                    return damaged(r);
                row.append(*number);
            } else if (type == 'L') {
                const char c = text[0];
                row.append(c == 'T' || c == 't' || c == 'Y' || c == 'y');
            } else {
                row.append(trimBlanks(QString::fromLatin1(text)));
            }
        }
        result.rows.append(row);
    }
    return result;
}

} // namespace importer
