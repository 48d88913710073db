// The workbook-globals reader on any workbook stream: every sheet has its
// position, every name's range lies on a sheet of the workbook, and a
// refusal says why.
#include "FuzzCheck.h"
#include "import/WorkbookGlobals.h"

#include <cstdio>
#include <cstdlib>

using fuzzcheck::fail;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray stream = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    QString error;
    const std::optional<importer::WorkbookGlobals> globals = importer::readWorkbookGlobals(stream, &error);
    if (!globals) {
        if (error.isEmpty())
            fail("a refusal without a reason");
        return 0;
    }
    if (globals->sheets.size() != globals->sheetOffsets.size())
        fail("a sheet without its position");
    for (const importer::WorkbookGlobals::Name& name : globals->names) {
        if (name.range && !globals->sheets.contains(name.range->sheet))
            fail("a name's range on a sheet the workbook does not have");
    }
    for (quint16 xf = 0; xf < 64; ++xf)
        globals->formats.shapeOf(xf);
    return 0;
}
