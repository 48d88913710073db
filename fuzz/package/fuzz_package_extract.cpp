// The package unpacking on any bytes as an archive file, with small limits:
// it unpacks, refuses with a reason, or finds no archive; a refusal leaves
// nothing in the target folder, and nothing is ever written outside it.
#include "FuzzCheck.h"
#include "FuzzFile.h"

#include "platform/archive/PackageExtract.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace {

using fuzzcheck::fail;

bool empty(const std::filesystem::path& folder)
{
    return std::filesystem::is_empty(folder);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    namespace fs = std::filesystem;
    const std::string archive = fuzzfile::write("package.zip", data, size);
    const fs::path target = fs::path(fuzzfile::folder()) / "target";
    fs::remove_all(target);
    fs::create_directory(target);

    platform::archive::ExtractLimits limits;
    limits.maxEntries = 64;
    limits.maxBytes = 8 * 1024 * 1024;
    QString error;
    const QStringList tops = {QStringLiteral("outdb.dat"), QStringLiteral("paizhao"), QStringLiteral("pic"),
                              QStringLiteral("cardpic")};
    const auto result = platform::archive::extractArchive(
        QString::fromStdString(archive), QString::fromStdString(target.string()), tops, limits, &error);
    if (result == platform::archive::ExtractResult::Refused) {
        if (error.isEmpty())
            fail("a refusal without a reason");
        if (!empty(target))
            fail("a refused package left files behind");
    }
    // Only the archive and the target folder may be in the process's folder.
    for (const auto& entry : fs::directory_iterator(fuzzfile::folder())) {
        if (entry.path() != target && entry.path() != fs::path(archive))
            fail("something was written outside the target folder");
    }
    fs::remove_all(target);
    return 0;
}
