#pragma once

#include <QFlags>
#include <QList>
#include <QString>

#include <optional>

class QWidget;

namespace core {

// Message boxes of the system. In the program they are Qt dialogs (the
// presenter of core/shell/ui, installed by main()); tests switch them to
// scripted mode, where each box is recorded and answered from a queue
// without showing anything. Logic calls them without linking Qt Widgets.
class MessageBox {
public:
    enum Button {
        NoButton = 0,
        Ok = 0x1,
        Cancel = 0x2,
        Yes = 0x4,
        No = 0x8,
        Retry = 0x10,
        Abort = 0x20,
        Ignore = 0x40,
    };
    Q_DECLARE_FLAGS(Buttons, Button)

    enum class Icon { None, Information, Warning, Critical, Question };

    struct Shown {
        QString title;
        QString text;
        Icon icon;
        Buttons buttons;
    };

    // The title of boxes that name no other.
    static QString productTitle();

    static Button show(QWidget* parent, const QString& title, const QString& text, Icon icon, Buttons buttons = Ok,
                       Button defaultButton = NoButton);

    static void information(QWidget* parent, const QString& title, const QString& text);
    static void warning(QWidget* parent, const QString& title, const QString& text);
    static void critical(QWidget* parent, const QString& title, const QString& text);
    static Button question(QWidget* parent, const QString& title, const QString& text,
                           Buttons buttons = Buttons(Yes) | No, Button defaultButton = NoButton);

    // Scripted mode for tests. Unanswered boxes return their default button,
    // or else the first of Ok, Yes, Retry, Ignore, No, Cancel, Abort they carry.
    static void setScripted(bool scripted);
    static bool scripted();
    static void queueAnswer(Button answer);
    static QList<Shown> shown();
    static void clearShown();
};

Q_DECLARE_OPERATORS_FOR_FLAGS(MessageBox::Buttons)

// Input boxes (a prompt and one line of text), scripted like MessageBox.
class InputBox {
public:
    struct Shown {
        QString prompt;
        QString title;
        QString defaultText;
    };

    // The text typed; empty when the operator cancels, as the system expects.
    static QString get(QWidget* parent, const QString& prompt, const QString& title, const QString& defaultText = {},
                       bool* accepted = nullptr);

    static void setScripted(bool scripted);
    // nullptr-like cancel: queueCancel(); unanswered boxes accept their default.
    static void queueAnswer(const QString& text);
    static void queueCancel();
    static QList<Shown> shown();
    static void clearShown();
};

// File and folder pickers, scripted like MessageBox.
class FileDialog {
public:
    struct Shown {
        QString caption;
        QString directory;
        QString filter;
    };

    static QString getOpenFileName(QWidget* parent, const QString& caption, const QString& directory = {},
                                   const QString& filter = {});
    static QString getSaveFileName(QWidget* parent, const QString& caption, const QString& directory = {},
                                   const QString& filter = {});
    static QString getExistingDirectory(QWidget* parent, const QString& caption, const QString& directory = {});

    // Where a picker that fills a box opens: the folder of the path in the
    // box (the path itself when it is a folder) when that folder exists,
    // else the program folder.
    static QString startFolder(const QString& boxText, const QString& programFolder);

    static void setScripted(bool scripted);
    // The path to return; an empty one is a cancel. Unanswered pickers cancel.
    static void queueAnswer(const QString& path);
    static QList<Shown> shown();
    static void clearShown();
};

// Shows the dialogs that are not scripted. Without one installed, such a
// dialog is answered as a scripted one with nothing queued.
class DialogPresenter {
public:
    enum class FileKind { Open, Save, Folder };

    virtual ~DialogPresenter() = default;
    virtual MessageBox::Button message(QWidget* parent, const QString& title, const QString& text,
                                       MessageBox::Icon icon, MessageBox::Buttons buttons,
                                       MessageBox::Button defaultButton) = 0;
    // The text typed; nullopt when the operator cancels.
    virtual std::optional<QString> input(QWidget* parent, const QString& prompt, const QString& title,
                                         const QString& defaultText) = 0;
    // The path chosen; empty when the operator cancels.
    virtual QString file(FileKind kind, QWidget* parent, const QString& caption, const QString& directory,
                         const QString& filter) = 0;
};

// The presenter is not owned; nullptr removes it.
void setDialogPresenter(DialogPresenter* presenter);

// Switches every dialog to scripted mode for the lifetime of a test.
class ScriptedDialogs {
public:
    ScriptedDialogs();
    ~ScriptedDialogs();
    ScriptedDialogs(const ScriptedDialogs&) = delete;
    ScriptedDialogs& operator=(const ScriptedDialogs&) = delete;
};

} // namespace core
