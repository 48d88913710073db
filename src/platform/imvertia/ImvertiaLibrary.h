#pragma once

#include "platform/imvertia/imvertia.h"

#include <filesystem>
#include <mutex>
#include <string>

namespace platform {

// The image library, loaded by name from the program folder on the first
// call, as the program loads it. A library that cannot be loaded (or lacks an
// export) makes every call return 0; lastError() says why.
class ImvertiaLibrary {
public:
    static constexpr const char* kFileName = "libImvertia.so";

    explicit ImvertiaLibrary(std::filesystem::path programFolder);
    ImvertiaLibrary(const ImvertiaLibrary&) = delete;
    ImvertiaLibrary& operator=(const ImvertiaLibrary&) = delete;
    ~ImvertiaLibrary();

    // Loads the library unless it is loaded already; true when it is.
    bool load();
    std::string lastError() const;

    int bmpToJpg(const std::string& bmpPath, const std::string& jpgPath, int colour, int quality);
    // Takes the DIB over (the library frees it) once the library is loaded.
    int dibToJpg(ImvGlobal dib, const std::string& jpgPath, int colour, int quality);
    int jpgToBmp(const std::string& jpgPath, const std::string& bmpPath, int bitCount);
    // Where the library's messages go. Kept until the library is loaded and
    // installed then, so that setting it never loads the library early.
    void setMessageHandler(ImvMessageHandler handler, void* context);

private:
    struct Entries {
        decltype(&::BmpToJpg) bmpToJpg = nullptr;
        decltype(&::DIBToJpg) dibToJpg = nullptr;
        decltype(&::JpgToBmp) jpgToBmp = nullptr;
        decltype(&::ImvSetMessageHandler) setMessageHandler = nullptr;
    };

    const Entries* entries();

    const std::filesystem::path m_programFolder;
    mutable std::mutex m_mutex;
    void* m_library = nullptr;
    Entries m_entries;
    std::string m_error;
    ImvMessageHandler m_handler = nullptr;
    void* m_handlerContext = nullptr;
};

} // namespace platform
