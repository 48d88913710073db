/*
 * Keeps one replaceable screen factory behind a mutex; openScreen uses it when set and otherwise
 * connects to the X server.
 */
#include "imaging/gdi/Screen.h"

#include <mutex>

namespace imvertia::gdi {

namespace {

std::mutex g_mutex;
std::function<std::shared_ptr<Screen>()> g_factory;

} // namespace

std::shared_ptr<Screen> openScreen()
{
    std::function<std::shared_ptr<Screen>()> factory;
    {
        std::lock_guard lock(g_mutex);
        // Copied under the lock so that the factory runs without holding it.
        factory = g_factory;
    }
    return factory ? factory() : openX11Screen();
}

void setScreenFactory(std::function<std::shared_ptr<Screen>()> factory)
{
    std::lock_guard lock(g_mutex);
    g_factory = std::move(factory);
}

} // namespace imvertia::gdi
