#include "import/DbaseRowSource.h"

#include "import/TextDecoder.h"

#include "core/paths/ProgramTree.h"

#include <QFileInfo>

#include <shapefil.h>

#include <cstdio>
#include <cstring>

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

QVariant numberValue(const char* text, int decimals)
{
    const QByteArray trimmed = QByteArray(text).trimmed();
    bool ok = false;
    if (decimals == 0) {
        const qint64 whole = trimmed.toLongLong(&ok);
        if (ok)
            return whole;
    }
    const double number = trimmed.toDouble(&ok);
    return ok ? QVariant(number) : QVariant();
}

} // namespace

DbaseRowSource::DbaseRowSource(QString path)
    : m_path(std::move(path))
{
}

const SourceRules& DbaseRowSource::rules() const
{
    static const SourceRules rules = [] {
        SourceRules r;
        r.valRules = ValRules::FoxPro;
        r.selectionFailure = QStringLiteral("数据格式错误！");
        r.subjectColumn = QStringLiteral("Exm_Subjec");
        r.trimAllValues = true;
        r.trimPicDir = true;
        return r;
    }();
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

    const int recordCount = DBFGetRecordCount(dbf);
    result.rows.reserve(recordCount);
    for (int r = 0; r < recordCount; ++r) {
        if (DBFIsRecordDeleted(dbf, r))
            continue;
        QVariantList row;
        row.reserve(fieldCount);
        for (int f = 0; f < fieldCount; ++f) {
            const char type = types.at(f);
            // shapelib trims the field's padding already.
            const char* text = DBFReadStringAttribute(dbf, r, f);
            if (type == 'C' || type == 'M') {
                row.append(trimBlanks(decoder.decode(text, static_cast<qsizetype>(std::strlen(text)))));
            } else if (DBFIsAttributeNULL(dbf, r, f)) {
                row.append(QVariant());
            } else if (type == 'N' || type == 'F') {
                row.append(numberValue(text, decimals.at(f)));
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
