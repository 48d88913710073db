/*
 * Writes a card's photo bytes to a ".wlt" file and has the vendor decoder turn it into a bitmap.
 * symbol loads the vendor libraries lazily by full path under the configured folder. It keeps one
 * handle per path in a process-wide map guarded by a mutex, so getBmp and stateQuery share the
 * loaded libraries.
 */
#include "cardreader/photo/PhotoFile.h"

#include "cardreader/protocol/ResultCodes.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <unistd.h>

#include <dlfcn.h>

namespace cardreader {

namespace {

using GetBmpFunction = int(const char* path, int mode);
using StateFunction = int(int port, unsigned char* buffer, int flag);

bool writeAll(int fd, const std::uint8_t* bytes, std::size_t size)
{
    while (size > 0) {
        // Retries when a signal interrupts the call; a partial write advances and loops for the
        // rest.
        const ssize_t n = ::write(fd, bytes, size);
        if (n < 0 && errno == EINTR)
            continue;
        // A zero-byte write counts as failure, so the loop cannot spin forever.
        if (n <= 0)
            return false;
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

void* VendorLibraries::symbol(const char* file, const char* entry)
{
    // Libraries stay loaded for the life of the process, one handle per path.
    static std::mutex mutex;
    static std::map<std::string, void*> handles;
    const std::string path = (m_folder / file).string();
    std::lock_guard lock(mutex);
    // The first lookup inserts a null handle; a failed dlopen leaves it null, so a later call
    // tries again.
    void*& handle = handles[path];
    if (!handle)
        handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    return handle ? ::dlsym(handle, entry) : nullptr;
}

int VendorLibraries::getBmp(const std::string& wltPath, int mode)
{
    auto* getBmp = reinterpret_cast<GetBmpFunction*>(symbol(kDecoderFile, kDecoderEntry));
    return getBmp ? getBmp(wltPath.c_str(), mode) : kDecoderMissing;
}

void VendorLibraries::stateQuery()
{
    if (auto* query = reinterpret_cast<StateFunction*>(symbol(kStateFile, kStateEntry))) {
        unsigned char scratch[16] = {};
        query(0, scratch, 0);
    }
}

bool isCardNumberFileName(const std::u16string& number)
{
    if (number.size() != 18)
        return false;
    const auto digit = [](char16_t c) { return c >= u'0' && c <= u'9'; };
    // "17 digits then X" passes; 17 digits then a space, or a 17-character string, fails.
    return std::all_of(number.begin(), number.end() - 1, digit)
        && (digit(number.back()) || number.back() == u'X' || number.back() == u'x');
}

int DecodePhotoFile(const std::string& wltPath, std::span<const std::uint8_t> photo, bool overUsb,
                    VendorLibraries& vendor)
{
    const int mode = overUsb ? 2 : 1;
    // Bytes beyond kMaxPhotoBytes are dropped.
    photo = photo.first(std::min(photo.size(), kMaxPhotoBytes));
    const int fd = ::open(wltPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return kFileFailed;
    const bool written = writeAll(fd, photo.data(), photo.size());
    // Closes the file before checking the write, so the descriptor is released on both paths.
    if (::close(fd) != 0 || !written)
        return kFileFailed;
    return vendor.getBmp(wltPath, mode);
}

} // namespace cardreader
