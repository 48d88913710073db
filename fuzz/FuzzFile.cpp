/*
 * Keeps one scratch folder per process for fuzz inputs. folder() makes it under the system temp
 * path on its first call, keeps the path in a function-local static and registers its removal at
 * exit. write() then stores each input there under the given name, replacing an earlier file of
 * that name.
 */
#include "FuzzFile.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace fuzzfile {

namespace {

std::string& made()
{
    static std::string path;
    return path;
}

void removeFolder()
{
    std::error_code ignored;
    std::filesystem::remove_all(made(), ignored);
}

} // namespace

const std::string& folder()
{
    std::string& path = made();
    if (path.empty()) {
        const std::filesystem::path base = std::filesystem::temp_directory_path();
        std::string pattern = (base / "candicam-fuzz-XXXXXX").string();
        // mkdtemp replaces the trailing XXXXXX in place, so the pattern has to be a writable
        // string. The folder's path is only stored once creation succeeded, so a failed attempt
        // leaves no path behind.
        if (!::mkdtemp(pattern.data())) {
            std::perror("mkdtemp");
            std::abort();
        }
        path = pattern;
        std::atexit(removeFolder);
    }
    return path;
}

std::string write(const std::string& name, const std::uint8_t* data, std::size_t size)
{
    const std::string path = folder() + "/" + name;
    std::FILE* out = std::fopen(path.c_str(), "wb");
    // An empty input skips fwrite and still leaves an empty file. A failed open, a short write or
    // a failed close all abort.
    if (!out || (size > 0 && std::fwrite(data, 1, size, out) != size) || std::fclose(out) != 0) {
        std::perror(path.c_str());
        std::abort();
    }
    return path;
}

} // namespace fuzzfile
