#include "core/shell/MessageBox.h"
#include "core/shell/ui/QtDialogs.h"

#include <QApplication>
#include <QDate>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace core;

namespace {

// Presses the first button of the next message box once it is up.
void answerNextBox()
{
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, timer, [timer] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            timer->deleteLater();
            box->buttons().first()->click();
        }
    });
    timer->start(10);
}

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

    answerNextBox();
    MessageBox::information(&form, MessageBox::productTitle(), QStringLiteral("用户名或密码错误!"));
    first->setFocus();
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &form; }, 2000));
    EXPECT_EQ(QApplication::focusWidget(), first);

    // Typing goes on in that control.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("abc"));
    EXPECT_EQ(first->text(), QStringLiteral("abc"));
}
