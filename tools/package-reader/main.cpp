// The reader of a package database from another computer: checks it with
// this system's SQLite and copies the rows the merge reads into a fresh
// file. It runs in a process of its own, started by the merge, so that
// whatever the file does to the library, the program stays up.
//
//   package-reader PACKAGE-DATABASE COPY MAX-CANDIDATES MAX-ROWS
//
// Exit code 0: copied. 1: refused, with the reason (UTF-8) on the standard
// output. 2: wrong arguments.
#include "PackageCopy.h"

#include <QFile>

#include <sqlite3.h>

#include <cstdio>

namespace {

// What the library may hold at once: a package's pages in cache and one row.
constexpr sqlite3_int64 kHeapLimit = sqlite3_int64(256) * 1024 * 1024;

bool readCount(const char* text, qint64* value)
{
    bool ok = false;
    *value = QByteArray(text).toLongLong(&ok);
    return ok && *value >= 0;
}

} // namespace

int main(int argc, char** argv)
{
    packagereader::CopyLimits limits;
    if (argc != 5 || !readCount(argv[3], &limits.maxCandidates) || !readCount(argv[4], &limits.maxRows)) {
        std::fputs("usage: package-reader PACKAGE-DATABASE COPY MAX-CANDIDATES MAX-ROWS\n", stderr);
        return 2;
    }
    sqlite3_hard_heap_limit64(kHeapLimit);
    QString reason;
    if (packagereader::copyPackageDatabase(QFile::decodeName(argv[1]), QFile::decodeName(argv[2]), limits, &reason))
        return 0;
    const QByteArray text = reason.toUtf8();
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    return 1;
}
