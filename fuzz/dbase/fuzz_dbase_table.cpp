// The dBase source on any bytes as a .dbf file: the table opens and reads,
// or says why not, and every row it gives is as wide as its header.
#include "FuzzCheck.h"
#include "FuzzFile.h"

#include "import/DbaseRowSource.h"

#include <cstdio>
#include <cstdlib>

using fuzzcheck::fail;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = fuzzfile::write("list.dbf", data, size);
    importer::DbaseRowSource source(QString::fromStdString(path));
    QString error;
    if (!source.open(&error)) {
        if (error.isEmpty())
            fail("a refusal without a reason");
        return 0;
    }
    const std::optional<importer::SourceTable> table = source.read(importer::RowSource::Read::Copy, &error);
    if (!table) {
        if (error.isEmpty())
            fail("a refusal without a reason");
        return 0;
    }
    for (const QVariantList& row : table->rows) {
        if (row.size() != table->columns.size())
            fail("a row is not as wide as the header");
    }
    return 0;
}
