/*
 * Chooses the reader for a candidate list from its file ending alone: the file is not opened or
 * checked here.
 */
#include "import/RowSources.h"

#include "import/AccessRowSource.h"
#include "import/DbaseRowSource.h"
#include "import/ExcelRowSource.h"

namespace importer {

std::unique_ptr<RowSource> rowSourceFor(const QString& path, QString* message)
{
    if (path.endsWith(QStringLiteral(".mdb"), Qt::CaseInsensitive))
        return std::make_unique<AccessRowSource>(path);
    if (path.endsWith(QStringLiteral(".dbf"), Qt::CaseInsensitive))
        return std::make_unique<DbaseRowSource>(path);
    if (path.endsWith(QStringLiteral(".xls"), Qt::CaseInsensitive))
        return std::make_unique<ExcelRowSource>(path);
    *message = QStringLiteral("不支持的考生数据文件类型，请选择Access(*.mdb)、Excel(*.xls)或DBase(*.dbf)格式的文件！");
    // nullptr only after *message is set, so message must point somewhere whenever the ending may
    // be one the import does not read.
    return nullptr;
}

} // namespace importer
