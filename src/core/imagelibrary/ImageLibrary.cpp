/*
 * Gives each program folder one image library and routes the library's JPEG messages to a handler
 * that can be replaced. imageLibrary creates the library under a lock on first use for each root
 * and hooks passMessage into it. setImageLibraryMessages swaps the handler that passMessage reads.
 */
#include "core/imagelibrary/ImageLibrary.h"

#include <QFile>

#include <cstdio>
#include <map>
#include <memory>
#include <mutex>

namespace core {

namespace {

std::mutex g_messagesMutex;
ImageLibraryMessages g_messages;

void passMessage(void*, const char* title, const char* text)
{
    // The handler is copied under the lock and called outside it, so a slow handler, or one that
    // sets a new handler, does not hold the mutex.
    ImageLibraryMessages handler;
    {
        std::lock_guard lock(g_messagesMutex);
        handler = g_messages;
    }
    if (!handler) {
        std::fprintf(stderr, "%s: %s\n", title, text);
        return;
    }
    const QString caption = QString::fromUtf8(title);
    handler(caption, QString::fromUtf8(text), caption == QLatin1String(IMV_JPEG_FATAL_TITLE));
}

} // namespace

void setImageLibraryMessages(ImageLibraryMessages handler)
{
    std::lock_guard lock(g_messagesMutex);
    g_messages = std::move(handler);
}

platform::ImvertiaLibrary& imageLibrary(const ProgramTree& tree)
{
    static std::mutex mutex;
    // Keyed by root path and never emptied, so each root's library lasts the run.
    static std::map<QString, std::unique_ptr<platform::ImvertiaLibrary>> libraries;
    std::lock_guard lock(mutex);
    // operator[] inserts a null pointer for a new root, which the next lines fill.
    auto& library = libraries[tree.root()];
    if (!library) {
        library = std::make_unique<platform::ImvertiaLibrary>(QFile::encodeName(tree.root()).toStdString());
        library->setMessageHandler(passMessage, nullptr);
    }
    return *library;
}

} // namespace core
