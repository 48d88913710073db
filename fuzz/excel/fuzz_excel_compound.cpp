// The compound-file reader on any bytes: a stream it hands out lies within
// the file's sectors, and a refusal says why.
#include "import/CompoundFile.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray file = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    QString error;
    const std::optional<QByteArray> stream = importer::readCompoundStream(file, QStringLiteral("Workbook"), &error);
    if (!stream && error.isEmpty()) {
        std::fprintf(stderr, "property violated: a refusal without a reason\n");
        std::abort();
    }
    if (stream && stream->size() > file.size()) {
        std::fprintf(stderr, "property violated: a stream larger than its file\n");
        std::abort();
    }
    return 0;
}
