// The package reader's check and copy on any bytes as a package database:
// it copies or refuses with a reason. A refusal leaves no copy; a copy holds
// the five tables the merge reads, within the limits.
#include "FuzzCheck.h"
#include "FuzzFile.h"

#include "PackageCopy.h"
#include "exchange/PackageColumns.h"

#include <QString>

#include <sqlite3.h>

#include <filesystem>

namespace {

using fuzzcheck::fail;

// Row limits handed to copyPackageDatabase; checkCopy holds the copy to the same numbers, so a
// candidate table may have at most 1000 rows and each other merged table at most 2000.
constexpr qint64 kMaxCandidates = 1000;
constexpr qint64 kMaxRows = 2000;

// Opens the copy read-only and counts the rows of each table in exchange::kMergedTables; a table
// that cannot be prepared or stepped, or whose count exceeds its limit, aborts the run.
void checkCopy(const std::string& path)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        fail("the copy does not open");
    for (const exchange::MergedTable& table : exchange::kMergedTables) {
        sqlite3_stmt* count = nullptr;
        // The name is bracket-quoted so SQLite reads it as an identifier.
        const QByteArray sql = QStringLiteral("SELECT count(*) FROM [%1]").arg(table.name).toUtf8();
        if (sqlite3_prepare_v2(db, sql.constData(), -1, &count, nullptr) != SQLITE_OK
            || sqlite3_step(count) != SQLITE_ROW)
            fail("the copy lacks a table the merge reads");
        if (sqlite3_column_int64(count, 0) > (table.candidateTable ? kMaxCandidates : kMaxRows))
            fail("the copy holds more rows than the limits");
        sqlite3_finalize(count);
    }
    sqlite3_close(db);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    namespace fs = std::filesystem;
    // Each input overwrites the same package file.
    const std::string package = fuzzfile::write("outdb.dat", data, size);
    const fs::path copy = fs::path(fuzzfile::folder()) / "outdb-copy.dat";
    // Removing any earlier copy first means the existence checks below see only what this call
    // made.
    fs::remove(copy);
    QString reason;
    const bool copied = packagereader::copyPackageDatabase(
        QString::fromStdString(package), QString::fromStdString(copy.string()), {kMaxCandidates, kMaxRows}, &reason);
    if (copied) {
        if (!fs::exists(copy))
            fail("a copy reported but not made");
        checkCopy(copy.string());
    } else {
        // A refusal must carry a reason and must leave no copy file behind.
        if (reason.isEmpty())
            fail("a refusal without a reason");
        if (fs::exists(copy))
            fail("a refused package left a copy behind");
    }
    fs::remove(copy);
    return 0;
}
