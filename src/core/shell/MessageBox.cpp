/*
 * Routes the program's message, input and file dialogs either to an installed DialogPresenter or,
 * when scripted, to per-kind queues of prepared answers that also record what would have been
 * shown. Each kind keeps its own static script state, which its setScripted resets and switches.
 * ScriptedDialogs turns all three kinds on for its lifetime and off at its end. With neither a
 * script nor a presenter, every call returns a fallback answer without showing anything.
 */
#include "core/shell/MessageBox.h"

#include <QDir>
#include <QFileInfo>
#include <QQueue>

#include <optional>

namespace core {

namespace {

// While active, calls record into shown and take their answers from the queue in order.
struct MessageScript {
    bool active = false;
    QQueue<MessageBox::Button> answers;
    QList<MessageBox::Shown> shown;
};
MessageScript& messageScript()
{
    static MessageScript script;
    return script;
}

struct InputScript {
    bool active = false;
    QQueue<std::optional<QString>> answers;
    QList<InputBox::Shown> shown;
};
InputScript& inputScript()
{
    static InputScript script;
    return script;
}

struct FileScript {
    bool active = false;
    QQueue<QString> answers;
    QList<FileDialog::Shown> shown;
};
FileScript& fileScript()
{
    static FileScript script;
    return script;
}

// With no default button, the first button present in the order Ok, Yes, Retry, Ignore, No,
// Cancel, Abort answers: for Yes|No that is Yes; a set holding none of them gives Ok.
MessageBox::Button fallbackAnswer(MessageBox::Buttons buttons, MessageBox::Button defaultButton)
{
    if (defaultButton != MessageBox::NoButton)
        return defaultButton;
    for (MessageBox::Button b : {MessageBox::Ok, MessageBox::Yes, MessageBox::Retry, MessageBox::Ignore, MessageBox::No,
                                 MessageBox::Cancel, MessageBox::Abort}) {
        if (buttons.testFlag(b))
            return b;
    }
    return MessageBox::Ok;
}

DialogPresenter*& presenter()
{
    // Null until setDialogPresenter installs one; it is held as a plain pointer and never deleted
    // here.
    static DialogPresenter* installed = nullptr;
    return installed;
}

} // namespace

QString MessageBox::productTitle()
{
    return QStringLiteral("Tolvarin");
}

MessageBox::Button MessageBox::show(QWidget* parent, const QString& title, const QString& text, Icon icon,
                                    Buttons buttons, Button defaultButton)
{
    MessageScript& script = messageScript();
    // A scripted call is recorded before any answer is chosen; once the queued answers run out,
    // the fallback answer is used.
    if (script.active) {
        script.shown.append({title, text, icon, buttons});
        if (!script.answers.isEmpty())
            return script.answers.dequeue();
        return fallbackAnswer(buttons, defaultButton);
    }

    if (DialogPresenter* shown = presenter())
        return shown->message(parent, title, text, icon, buttons, defaultButton);
    return fallbackAnswer(buttons, defaultButton);
}

void MessageBox::information(QWidget* parent, const QString& title, const QString& text)
{
    show(parent, title, text, Icon::Information);
}

void MessageBox::warning(QWidget* parent, const QString& title, const QString& text)
{
    show(parent, title, text, Icon::Warning);
}

void MessageBox::critical(QWidget* parent, const QString& title, const QString& text)
{
    show(parent, title, text, Icon::Critical);
}

MessageBox::Button MessageBox::question(QWidget* parent, const QString& title, const QString& text, Buttons buttons,
                                        Button defaultButton)
{
    return show(parent, title, text, Icon::Question, buttons, defaultButton);
}

void MessageBox::setScripted(bool scripted)
{
    // Replacing the whole script drops queued answers and the record of shown boxes, whether
    // switching on or off.
    messageScript() = MessageScript{};
    messageScript().active = scripted;
}

bool MessageBox::scripted()
{
    return messageScript().active;
}

void MessageBox::queueAnswer(Button answer)
{
    messageScript().answers.enqueue(answer);
}

QList<MessageBox::Shown> MessageBox::shown()
{
    return messageScript().shown;
}

void MessageBox::clearShown()
{
    messageScript().shown.clear();
}

QString InputBox::get(QWidget* parent, const QString& prompt, const QString& title, const QString& defaultText,
                      bool* accepted)
{
    InputScript& script = inputScript();
    std::optional<QString> answer;
    if (script.active) {
        script.shown.append({prompt, title, defaultText});
        // An empty queue answers with the default text as if accepted; a queued cancel (nullopt)
        // sets *accepted false and returns an empty string.
        answer = script.answers.isEmpty() ? std::optional<QString>(defaultText) : script.answers.dequeue();
    } else if (DialogPresenter* shown = presenter()) {
        answer = shown->input(parent, prompt, title, defaultText);
    } else {
        answer = defaultText;
    }
    if (accepted)
        *accepted = answer.has_value();
    return answer.value_or(QString());
}

void InputBox::setScripted(bool scripted)
{
    inputScript() = InputScript{};
    inputScript().active = scripted;
}

void InputBox::queueAnswer(const QString& text)
{
    inputScript().answers.enqueue(text);
}

void InputBox::queueCancel()
{
    inputScript().answers.enqueue(std::nullopt);
}

QList<InputBox::Shown> InputBox::shown()
{
    return inputScript().shown;
}

void InputBox::clearShown()
{
    inputScript().shown.clear();
}

namespace {
QString pick(DialogPresenter::FileKind kind, QWidget* parent, const QString& caption, const QString& directory,
             const QString& filter)
{
    FileScript& script = fileScript();
    // Unlike the other kinds, an exhausted file queue answers with an empty path, and so does a
    // call with no presenter installed.
    if (!script.active)
        return presenter() ? presenter()->file(kind, parent, caption, directory, filter) : QString();
    script.shown.append({caption, directory, filter});
    return script.answers.isEmpty() ? QString() : script.answers.dequeue();
}
} // namespace

QString FileDialog::getOpenFileName(QWidget* parent, const QString& caption, const QString& directory,
                                    const QString& filter)
{
    return pick(DialogPresenter::FileKind::Open, parent, caption, directory, filter);
}

QString FileDialog::getSaveFileName(QWidget* parent, const QString& caption, const QString& directory,
                                    const QString& filter)
{
    return pick(DialogPresenter::FileKind::Save, parent, caption, directory, filter);
}

QString FileDialog::getExistingDirectory(QWidget* parent, const QString& caption, const QString& directory)
{
    return pick(DialogPresenter::FileKind::Folder, parent, caption, directory, QString());
}

QString FileDialog::startFolder(const QString& boxText, const QString& programFolder)
{
    // Example: " /data/exam.db " is trimmed, found absolute and not a folder, so its parent /data
    // is returned if that folder exists; an empty or relative text, or a missing parent, gives
    // programFolder.
    const QString text = boxText.trimmed();
    if (!text.isEmpty()) {
        const QFileInfo info(QDir::fromNativeSeparators(text));
        if (info.isAbsolute()) {
            const QFileInfo folder = info.isDir() ? info : QFileInfo(info.absolutePath());
            if (folder.isDir())
                return folder.absoluteFilePath();
        }
    }
    return programFolder;
}

void FileDialog::setScripted(bool scripted)
{
    fileScript() = FileScript{};
    fileScript().active = scripted;
}

void FileDialog::queueAnswer(const QString& path)
{
    fileScript().answers.enqueue(path);
}

QList<FileDialog::Shown> FileDialog::shown()
{
    return fileScript().shown;
}

void FileDialog::clearShown()
{
    fileScript().shown.clear();
}

void setDialogPresenter(DialogPresenter* installed)
{
    presenter() = installed;
}

ScriptedDialogs::ScriptedDialogs()
{
    MessageBox::setScripted(true);
    InputBox::setScripted(true);
    FileDialog::setScripted(true);
}

ScriptedDialogs::~ScriptedDialogs()
{
    // Switching off also clears what was queued or recorded, so nothing carries over into later
    // code.
    MessageBox::setScripted(false);
    InputBox::setScripted(false);
    FileDialog::setScripted(false);
}

} // namespace core
