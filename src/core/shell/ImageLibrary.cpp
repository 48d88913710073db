#include "core/shell/ImageLibrary.h"

#include "core/shell/MessageBox.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>

#include <cstdio>
#include <map>
#include <memory>
#include <mutex>

namespace core {

namespace {

// Called on the converting thread; the box is shown on the user-interface
// thread, which the conversion waits for as it would for a box of its own.
void showLibraryMessage(void*, const char* title, const char* text)
{
    QCoreApplication* application = QCoreApplication::instance();
    if (!application) {
        std::fprintf(stderr, "%s: %s\n", title, text);
        return;
    }
    const QString caption = QString::fromUtf8(title);
    const QString message = QString::fromUtf8(text);
    const MessageBox::Icon icon =
        caption == QLatin1String(IMV_JPEG_FATAL_TITLE) ? MessageBox::Icon::Critical : MessageBox::Icon::None;
    const auto show = [caption, message, icon] { MessageBox::show(nullptr, caption, message, icon, MessageBox::Ok); };
    if (QThread::currentThread() == application->thread())
        show();
    else
        QMetaObject::invokeMethod(application, show, Qt::BlockingQueuedConnection);
}

} // namespace

platform::ImvertiaLibrary& imageLibrary(const ProgramTree& tree)
{
    static std::mutex mutex;
    static std::map<QString, std::unique_ptr<platform::ImvertiaLibrary>> libraries;
    std::lock_guard lock(mutex);
    auto& library = libraries[tree.root()];
    if (!library) {
        library = std::make_unique<platform::ImvertiaLibrary>(QFile::encodeName(tree.root()).toStdString());
        library->setMessageHandler(showLibraryMessage, nullptr);
    }
    return *library;
}

} // namespace core
