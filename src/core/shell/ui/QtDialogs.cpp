#include "core/shell/ui/QtDialogs.h"

#include "core/shell/MessageBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QTranslator>

namespace core {

namespace {

QMessageBox::Icon toQt(MessageBox::Icon icon)
{
    switch (icon) {
    case MessageBox::Icon::Information:
        return QMessageBox::Information;
    case MessageBox::Icon::Warning:
        return QMessageBox::Warning;
    case MessageBox::Icon::Critical:
        return QMessageBox::Critical;
    case MessageBox::Icon::Question:
        return QMessageBox::Question;
    case MessageBox::Icon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

struct ButtonPair {
    MessageBox::Button ours;
    QMessageBox::StandardButton qt;
    const char* text;
};
// clang-format off
const ButtonPair kButtons[] = {
    {MessageBox::Ok, QMessageBox::Ok, "确定"},
    {MessageBox::Yes, QMessageBox::Yes, "是(&Y)"},
    {MessageBox::No, QMessageBox::No, "否(&N)"},
    {MessageBox::Retry, QMessageBox::Retry, "重试(&R)"},
    {MessageBox::Abort, QMessageBox::Abort, "中止(&A)"},
    {MessageBox::Ignore, QMessageBox::Ignore, "忽略(&I)"},
    {MessageBox::Cancel, QMessageBox::Cancel, "取消"},
};
// clang-format on

// When a dialog closes, the keyboard goes back to the window it covered and
// to that window's control: without a window manager nobody else hands it
// back, and the next keystrokes would be lost. The caller may then move the
// focus on as usual.
class FocusReturn {
public:
    explicit FocusReturn(QWidget* parent)
        : m_window(parent ? parent->window() : QApplication::activeWindow())
        , m_focus(QApplication::focusWidget())
    {
    }
    ~FocusReturn()
    {
        if (!m_window || !m_window->isVisible())
            return;
        m_window->activateWindow();
        if (m_focus && m_focus->window() == m_window && m_focus->isVisible() && m_focus->isEnabled())
            m_focus->setFocus(Qt::OtherFocusReason);
    }
    FocusReturn(const FocusReturn&) = delete;
    FocusReturn& operator=(const FocusReturn&) = delete;

private:
    QPointer<QWidget> m_window;
    QPointer<QWidget> m_focus;
};

class QtDialogPresenter final : public DialogPresenter {
public:
    MessageBox::Button message(QWidget* parent, const QString& title, const QString& text, MessageBox::Icon icon,
                               MessageBox::Buttons buttons, MessageBox::Button defaultButton) override
    {
        const FocusReturn focusReturn(parent);
        // A box without an owner (raised from logic) belongs to the active window.
        QMessageBox box(toQt(icon), title, text, QMessageBox::NoButton, parent ? parent : QApplication::activeWindow());
        for (const ButtonPair& pair : kButtons) {
            if (buttons.testFlag(pair.ours)) {
                box.addButton(pair.qt);
                box.button(pair.qt)->setText(QString::fromUtf8(pair.text));
                if (pair.ours == defaultButton)
                    box.setDefaultButton(pair.qt);
            }
        }
        const int result = box.exec();
        for (const ButtonPair& pair : kButtons) {
            if (result == pair.qt)
                return pair.ours;
        }
        // Closed by the window's close box: the escape answer.
        return buttons.testFlag(MessageBox::Cancel) ? MessageBox::Cancel
            : buttons.testFlag(MessageBox::No)      ? MessageBox::No
                                                    : MessageBox::Ok;
    }

    std::optional<QString> input(QWidget* parent, const QString& prompt, const QString& title,
                                 const QString& defaultText) override
    {
        bool ok = false;
        const FocusReturn focusReturn(parent);
        const QString text = QInputDialog::getText(parent, title, prompt, QLineEdit::Normal, defaultText, &ok);
        if (!ok)
            return std::nullopt;
        return text;
    }

    QString file(FileKind kind, QWidget* parent, const QString& caption, const QString& directory,
                 const QString& filter) override
    {
        const FocusReturn focusReturn(parent);
        switch (kind) {
        case FileKind::Open:
            return QFileDialog::getOpenFileName(parent, caption, directory, filter);
        case FileKind::Save:
            return QFileDialog::getSaveFileName(parent, caption, directory, filter);
        case FileKind::Folder:
            break;
        }
        return QFileDialog::getExistingDirectory(parent, caption, directory);
    }
};

} // namespace

bool useChineseLanguage()
{
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    // qt_zh_CN names the catalogues of Qt's modules; loading it loads them.
    static QTranslator translator;
    if (translator.isEmpty()
        && !translator.load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qt"), QStringLiteral("_"),
                            QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    QCoreApplication::installTranslator(&translator);
    return true;
}

void useQtDialogs()
{
    static QtDialogPresenter presenter;
    setDialogPresenter(&presenter);
}

} // namespace core
