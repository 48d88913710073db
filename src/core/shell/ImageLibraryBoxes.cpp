/*
 * Installs one handler through setImageLibraryMessages that turns each image library message into
 * an OK message box, critical when fatal; without an application it prints the message to stderr
 * instead.
 */
#include "core/shell/ImageLibraryBoxes.h"

#include "core/imagelibrary/ImageLibrary.h"
#include "core/shell/MessageBox.h"

#include <QCoreApplication>
#include <QThread>

#include <cstdio>

namespace core {

void showImageLibraryMessagesAsBoxes()
{
    setImageLibraryMessages([](const QString& title, const QString& text, bool fatal) {
        QCoreApplication* application = QCoreApplication::instance();
        if (!application) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(title), qPrintable(text));
            return;
        }
        const MessageBox::Icon icon = fatal ? MessageBox::Icon::Critical : MessageBox::Icon::None;
        const auto show = [title, text, icon] { MessageBox::show(nullptr, title, text, icon, MessageBox::Ok); };
        // From another thread, the box is shown on the application's thread through a blocking
        // call, so the caller waits until it is closed.
        if (QThread::currentThread() == application->thread())
            show();
        else
            QMetaObject::invokeMethod(application, show, Qt::BlockingQueuedConnection);
    });
}

} // namespace core
