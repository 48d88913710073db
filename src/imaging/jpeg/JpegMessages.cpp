/*
 * Keeps one process-wide message handler and its context under a mutex. reportMessage copies both
 * under the lock and calls the handler outside it, or prints "title: text" to standard error when
 * no handler is set.
 */
#include "imaging/jpeg/JpegMessages.h"

#include <cstdio>
#include <mutex>

namespace imvertia {

namespace {

std::mutex g_mutex;
ImvMessageHandler g_handler = nullptr;
void* g_context = nullptr;

} // namespace

void setMessageHandler(ImvMessageHandler handler, void* context)
{
    std::lock_guard lock(g_mutex);
    g_handler = handler;
    g_context = context;
}

void reportMessage(const char* title, const char* text)
{
    ImvMessageHandler handler;
    void* context;
    {
        std::lock_guard lock(g_mutex);
        handler = g_handler;
        context = g_context;
    }
    if (handler)
        handler(context, title, text);
    else
        std::fprintf(stderr, "%s: %s\n", title, text);
}

} // namespace imvertia
