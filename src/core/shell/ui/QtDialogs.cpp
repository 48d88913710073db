#include "core/shell/ui/QtDialogs.h"

#include "core/shell/MessageBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QInputDialog>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QTranslator>
#include <QTreeView>

#include <algorithm>

namespace core {

namespace {

// The width a window needs for its title to be read whole in the title bar:
// the text in the title bar's (often bold, larger) font, and room for the
// window manager's icon and buttons. Qt's own allowance (50 pixels) cuts
// short titles under most window managers.
int titleBarWidth(const QString& title)
{
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.2);
    return QFontMetrics(font).horizontalAdvance(title) + 160;
}

// Qt's own file dialog over a file-system model that speaks Chinese: the
// model's headers, its "Folder" and "… File" types and its dates come from
// the system locale and untranslated texts; this proxy gives them in the
// program's locale.
class ChineseFileColumns final : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    enum Column { Name, Size, Type, Modified };

    static QString dateFormat() { return QStringLiteral("yyyy/M/d H:mm"); }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
            switch (section) {
            case Name:
                return QStringLiteral("名称");
            case Size:
                return QStringLiteral("大小");
            case Type:
                return QStringLiteral("类型");
            case Modified:
                return QStringLiteral("修改日期");
            default:
                break;
            }
        }
        return QIdentityProxyModel::headerData(section, orientation, role);
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (!files || role != Qt::DisplayRole || index.column() == Name)
            return QIdentityProxyModel::data(index, role);
        const QFileInfo info = files->fileInfo(mapToSource(index));
        const QLocale locale;
        switch (index.column()) {
        case Size:
            return info.isDir() ? QString() : locale.formattedDataSize(info.size());
        case Type:
            if (info.isDir())
                return QStringLiteral("文件夹");
            return info.suffix().isEmpty() ? QStringLiteral("文件")
                                           : QStringLiteral("%1 文件").arg(info.suffix().toUpper());
        case Modified:
            return locale.toString(info.lastModified(), dateFormat());
        default:
            return QIdentityProxyModel::data(index, role);
        }
    }
};

// Room for a full address or path in an input box, in average characters,
// and at most what a 1024-pixel screen leaves for a longer default text.
constexpr int kInputCharacters = 80;
constexpr int kInputMaxWidth = 900;
// Qt's file dialog with its columns whole, within a 1024-pixel screen.
constexpr int kFileDialogWidth = 760;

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
        // QMessageBox sizes itself from its controls at every show, and allows
        // its title too little room: a short text takes the title's width. A
        // text wider than the title is left to the box's own wrapping (a
        // minimum width on its label clips the wrapped lines).
        if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
            const QFontMetrics metrics(label->font());
            int textWidth = 0;
            for (const QString& line : text.split(QLatin1Char('\n')))
                textWidth = std::max(textWidth, metrics.horizontalAdvance(line));
            if (textWidth < titleBarWidth(title))
                label->setMinimumWidth(titleBarWidth(title));
        }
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
        const FocusReturn focusReturn(parent);
        QInputDialog box(parent);
        box.setWindowTitle(title);
        box.setLabelText(prompt);
        box.setInputMode(QInputDialog::TextInput);
        box.setTextValue(defaultText);
        // Wide enough for its title and a whole address (Qt's own box shows
        // "ttp://..." of a short one).
        // (The box's layout sets its size from its controls: the width goes
        // on the text box.)
        if (auto* edit = box.findChild<QLineEdit*>()) {
            const QFontMetrics metrics = edit->fontMetrics();
            const int textWidth = std::max(metrics.averageCharWidth() * kInputCharacters,
                                           std::min(metrics.horizontalAdvance(defaultText) + 16, kInputMaxWidth));
            edit->setMinimumWidth(std::max(titleBarWidth(title), textWidth));
        }
        if (box.exec() != QDialog::Accepted)
            return std::nullopt;
        return box.textValue();
    }

    QString file(FileKind kind, QWidget* parent, const QString& caption, const QString& directory,
                 const QString& filter) override
    {
        const FocusReturn focusReturn(parent);
        QFileDialog dialog(parent, caption, directory, filter);
        prepareFileDialog(dialog);
        switch (kind) {
        case FileKind::Open:
            dialog.setFileMode(QFileDialog::ExistingFile);
            break;
        case FileKind::Save:
            dialog.setAcceptMode(QFileDialog::AcceptSave);
            dialog.setFileMode(QFileDialog::AnyFile);
            break;
        case FileKind::Folder:
            dialog.setFileMode(QFileDialog::Directory);
            dialog.setOption(QFileDialog::ShowDirsOnly);
            break;
        }
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return QString();
        return dialog.selectedFiles().constFirst();
    }
};

} // namespace

void prepareFileDialog(QFileDialog& dialog)
{
    // Qt's own dialog (not the desktop's), so that every text in it is ours.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setProxyModel(new ChineseFileColumns(&dialog));

    // Qt sizes the size and date columns for its English texts, which cuts
    // the Chinese date ("2026/1... 9:05"): room for the longest of each, and
    // a dialog wide enough that the names keep theirs.
    auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!view)
        return;
    const QFontMetrics metrics = view->fontMetrics();
    const QLocale locale;
    const int padding = 3 * metrics.averageCharWidth();
    QHeaderView* header = view->header();
    header->resizeSection(ChineseFileColumns::Size,
                          metrics.horizontalAdvance(locale.formattedDataSize(1023 * 1024 + 1000)) + padding);
    header->resizeSection(ChineseFileColumns::Modified,
                          metrics.horizontalAdvance(locale.toString(QDateTime(QDate(2026, 12, 28), QTime(23, 58)),
                                                                    ChineseFileColumns::dateFormat()))
                              + padding);
    dialog.resize(std::max(dialog.width(), kFileDialogWidth), dialog.height());
}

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
