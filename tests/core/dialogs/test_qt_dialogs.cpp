#include "core/shell/MessageBox.h"
#include "core/shell/ui/QtDialogs.h"

#include <QAbstractProxyModel>
#include <QApplication>
#include <QDate>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <functional>

using namespace core;

namespace {

// Runs work on the next modal box of type Box once it is up, while it lives:
// a box that never came is not worked on in a later test.
template <typename Box>
class OnNextBox {
public:
    explicit OnNextBox(std::function<void(Box*)> work)
        : m_work(std::move(work))
    {
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
            auto* box = qobject_cast<Box*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            m_timer.stop();
            m_ran = true;
            m_work(box);
        });
        m_timer.start(10);
    }
    bool ran() const { return m_ran; }

private:
    std::function<void(Box*)> m_work;
    QTimer m_timer;
    bool m_ran = false;
};

// The real dialogs, not the scripted ones, for one test.
class QtDialogsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        useQtDialogs();
        MessageBox::setScripted(false);
    }
    void TearDown() override { setDialogPresenter(nullptr); }
};

} // namespace

// Qt's own dialogs speak Chinese, and dates follow the Chinese locale.
TEST_F(QtDialogsTest, QtsOwnDialogsAndDatesAreChinese)
{
    ASSERT_TRUE(useChineseLanguage());
    QFileDialog dialog(nullptr, QStringLiteral("打开"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    auto* buttons = dialog.findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    QStringList texts;
    for (QAbstractButton* button : buttons->buttons())
        texts << button->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("打开(&O)"))) << texts.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("取消"))) << texts.join(QLatin1Char('|')).toStdString();
    QStringList labels;
    for (const QLabel* label : dialog.findChildren<QLabel*>())
        labels << label->text();
    EXPECT_FALSE(labels.contains(QStringLiteral("Look in:"))) << labels.join(QLatin1Char('|')).toStdString();

    EXPECT_EQ(QLocale().toString(QDate(2026, 12, 14), QLocale::ShortFormat), QStringLiteral("2026/12/14"));
}

// Without a window manager nobody hands the keyboard back after a box: the
// window under it gets it again, and the control the caller names takes it.
TEST_F(QtDialogsTest, FocusReturnsToTheWindowUnderABox)
{
    QWidget form;
    auto* layout = new QVBoxLayout(&form);
    auto* first = new QLineEdit;
    auto* second = new QLineEdit;
    layout->addWidget(first);
    layout->addWidget(second);
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    second->setFocus();

    const OnNextBox<QMessageBox> answer([](QMessageBox* box) { box->buttons().first()->click(); });
    MessageBox::information(&form, MessageBox::productTitle(), QStringLiteral("用户名或密码错误!"));
    ASSERT_TRUE(answer.ran()) << "no box came up";
    first->setFocus();
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &form; }, 2000));
    EXPECT_EQ(QApplication::focusWidget(), first);

    // Typing goes on in that control.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("abc"));
    EXPECT_EQ(first->text(), QStringLiteral("abc"));
}

namespace {

// The title in the widest font a window manager draws it with.
int titleTextWidth(const QString& title)
{
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    return QFontMetrics(font).horizontalAdvance(title);
}

} // namespace

// A box is as wide as its title needs, however short its text; an input box
// also shows a whole address.
TEST_F(QtDialogsTest, BoxesAreWideEnoughForTheirTitles)
{
    const struct {
        const char* title;
        const char* text;
    } boxes[] = {
        {"数据上报", "报"},
        {"Tolvarin", "完成"},
        {"考生数据导入（请勿关闭本窗口）", "导入完成！"},
    };
    for (const auto& c : boxes) {
        const QString title = QString::fromUtf8(c.title);
        SCOPED_TRACE(c.title);
        int width = 0;
        const OnNextBox<QMessageBox> inspect([&](QMessageBox* box) {
            width = box->width();
            box->reject();
        });
        MessageBox::information(nullptr, title, QString::fromUtf8(c.text));
        ASSERT_TRUE(inspect.ran()) << "no box came up";
        EXPECT_GE(width, titleTextWidth(title) + 100);
    }

    const QString address = QStringLiteral("http://192.168.100.200:8080/examservice/upload/PhotoReport.asmx");
    const QString title = QStringLiteral("请输入数据上传地址");
    int width = 0;
    int shown = 0;
    int needed = 0;
    const OnNextBox<QInputDialog> inspect([&](QInputDialog* box) {
        width = box->width();
        auto* edit = box->findChild<QLineEdit*>();
        EXPECT_NE(edit, nullptr);
        if (edit) {
            shown = edit->contentsRect().width();
            needed = edit->fontMetrics().horizontalAdvance(address);
        }
        box->reject();
    });
    InputBox::setScripted(false);
    bool accepted = true;
    InputBox::get(nullptr, title, title, address, &accepted);
    ASSERT_TRUE(inspect.ran()) << "no input box came up";
    EXPECT_FALSE(accepted);
    EXPECT_GE(width, titleTextWidth(title) + 100);
    EXPECT_GE(shown, needed);
}

// Qt's file dialog in Chinese: headers, the type of a folder and of a file,
// dates in the Chinese form; and it opens where it is told.
TEST_F(QtDialogsTest, FileDialogColumnsAreChinese)
{
    ASSERT_TRUE(useChineseLanguage());
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("照片")));
    QFile file(dir.filePath(QStringLiteral("StuDB.mdb")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
    file.flush();
    ASSERT_TRUE(file.setFileTime(QDateTime(QDate(2026, 12, 14), QTime(9, 5)), QFileDevice::FileModificationTime));
    file.close();

    QFileDialog dialog(nullptr, QStringLiteral("打开"), dir.path());
    // Qt restores the columns' widths from its settings file, whatever dialog
    // of whichever program wrote them last: narrow ones here.
    auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_NE(view, nullptr);
    view->header()->resizeSection(1, 40);
    view->header()->resizeSection(3, 40);
    prepareFileDialog(dialog);
    EXPECT_EQ(QDir(dialog.directory()).canonicalPath(), QDir(dir.path()).canonicalPath());
    QAbstractItemModel* model = dialog.proxyModel();
    ASSERT_NE(model, nullptr);
    QStringList headers;
    for (int column = 0; column < 4; ++column)
        headers << model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    EXPECT_EQ(headers, (QStringList{"名称", "大小", "类型", "修改日期"}));

    auto* files = qobject_cast<QFileSystemModel*>(static_cast<QAbstractProxyModel*>(model)->sourceModel());
    ASSERT_NE(files, nullptr);
    const QModelIndex folder = static_cast<QAbstractProxyModel*>(model)->mapFromSource(files->index(dir.path()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->rowCount(folder) == 2; }, 5000));
    QMap<QString, QStringList> rows;
    for (int row = 0; row < 2; ++row) {
        QStringList cells;
        for (int column = 0; column < 4; ++column)
            cells << model->index(row, column, folder).data().toString();
        rows.insert(cells.first(), cells);
    }
    EXPECT_EQ(rows.value(QStringLiteral("照片")).value(2), QStringLiteral("文件夹"));
    EXPECT_EQ(rows.value(QStringLiteral("StuDB.mdb")).value(2), QStringLiteral("MDB 文件"));
    EXPECT_EQ(rows.value(QStringLiteral("StuDB.mdb")).value(3), QStringLiteral("2026/12/14 9:05"));

    // Shown, the size and date columns hold their Chinese texts whole (Qt
    // sizes them for its English ones) and the date column ends inside the
    // view, in a dialog that fits a 1024-pixel screen.
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const QFontMetrics metrics = view->fontMetrics();
    const struct {
        int column;
        QString text;
    } widest[] = {
        {1, QLocale().formattedDataSize(1023 * 1024 + 1000)},
        {3, QStringLiteral("2026/12/28 23:58")},
    };
    for (const auto& c : widest) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_GT(view->header()->sectionSize(c.column), metrics.horizontalAdvance(c.text) + 8);
    }
    EXPECT_LE(view->header()->sectionViewportPosition(3) + view->header()->sectionSize(3), view->viewport()->width());
    EXPECT_LE(dialog.frameGeometry().width(), 1024);
    dialog.hide();
}

// A picker opens in the folder of the path in the box it fills, else in the
// program folder.
TEST(FileDialogStart, FolderOfTheBoxElseTheProgramFolder)
{
    QTemporaryDir dir;
    const QString program = dir.filePath(QStringLiteral("program"));
    const QString sources = dir.filePath(QStringLiteral("sources"));
    ASSERT_TRUE(QDir().mkpath(program) && QDir().mkpath(sources));
    const struct {
        QString box;
        QString start;
    } cases[] = {
        {QString(), program},
        {QStringLiteral("   "), program},
        {sources + QStringLiteral("/考生.mdb"), sources}, // the file need not exist
        {sources, sources},
        {dir.filePath(QStringLiteral("gone/考生.mdb")), program},
        {QStringLiteral("考生.mdb"), program}, // relative: not where the program happens to run
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.box.toStdString());
        EXPECT_EQ(FileDialog::startFolder(c.box, program), c.start);
    }
}
