/*
 * Loads the image library on demand from the program folder and forwards conversions to its
 * exports. entries() is the one loading point. Under the mutex it opens the file once and resolves
 * all four exports, and only then records the handle, so a failed load is closed and tried again
 * on the next call. Each conversion returns 0 when loading fails, with the reason kept for
 * lastError. A message handler set before loading is stored and installed by entries() once the
 * library is there.
 */
#include "platform/imvertia/ImvertiaLibrary.h"

#include <dlfcn.h>

namespace platform {

namespace {

// Fills entry from dlsym; a null result names the missing export in error.
template <class Function>
bool resolve(void* library, const char* name, Function& entry, std::string& error)
{
    entry = reinterpret_cast<Function>(::dlsym(library, name));
    if (!entry)
        error = std::string("missing export ") + name;
    return entry != nullptr;
}

} // namespace

ImvertiaLibrary::ImvertiaLibrary(std::filesystem::path programFolder)
    : m_programFolder(std::move(programFolder))
{
}

ImvertiaLibrary::~ImvertiaLibrary()
{
    // Stays loaded for the object's life, since the entry pointers point into the library.
    if (m_library)
        ::dlclose(m_library);
}

bool ImvertiaLibrary::load()
{
    return entries() != nullptr;
}

std::string ImvertiaLibrary::lastError() const
{
    std::lock_guard lock(m_mutex);
    return m_error;
}

const ImvertiaLibrary::Entries* ImvertiaLibrary::entries()
{
    std::lock_guard lock(m_mutex);
    // A non-null m_library means all four exports were resolved, because it is set only after they
    // all were.
    if (m_library)
        return &m_entries;
    const std::string path = (m_programFolder / kFileName).string();
    // RTLD_NOW resolves every symbol at load, so an unresolved one fails here rather than
    // mid-call; RTLD_LOCAL keeps the library's symbols from others.
    void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* reason = ::dlerror();
        m_error = reason ? reason : "cannot load " + path;
        return nullptr;
    }
    Entries found;
    // Stops at the first missing export, whose name is left in m_error. The library is closed and
    // m_library stays null.
    if (!resolve(library, "BmpToJpg", found.bmpToJpg, m_error) || !resolve(library, "DIBToJpg", found.dibToJpg, m_error)
        || !resolve(library, "JpgToBmp", found.jpgToBmp, m_error)
        || !resolve(library, "ImvSetMessageHandler", found.setMessageHandler, m_error)) {
        ::dlclose(library);
        return nullptr;
    }
    m_library = library;
    m_entries = found;
    m_error.clear();
    // Installs a handler that setMessageHandler stored before the load.
    if (m_handler)
        m_entries.setMessageHandler(m_handler, m_handlerContext);
    return &m_entries;
}

int ImvertiaLibrary::bmpToJpg(const std::string& bmpPath, const std::string& jpgPath, int colour, int quality)
{
    const Entries* library = entries();
    return library ? library->bmpToJpg(bmpPath.c_str(), jpgPath.c_str(), colour, quality) : 0;
}

int ImvertiaLibrary::dibToJpg(ImvGlobal dib, const std::string& jpgPath, int colour, int quality)
{
    const Entries* library = entries();
    // When the library cannot be loaded, the DIB is not handed over and stays the caller's to
    // free.
    return library ? library->dibToJpg(dib, jpgPath.c_str(), colour, quality) : 0;
}

int ImvertiaLibrary::jpgToBmp(const std::string& jpgPath, const std::string& bmpPath, int bitCount)
{
    const Entries* library = entries();
    return library ? library->jpgToBmp(jpgPath.c_str(), bmpPath.c_str(), bitCount) : 0;
}

void ImvertiaLibrary::setMessageHandler(ImvMessageHandler handler, void* context)
{
    std::lock_guard lock(m_mutex);
    m_handler = handler;
    m_handlerContext = context;
    if (m_library)
        m_entries.setMessageHandler(handler, context);
}

} // namespace platform
