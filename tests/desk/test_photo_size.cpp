/*
 * Tests the photo-size rules and the form that edits them. The first test gives PhotoSize::check
 * pairs of typed strings and expects refusals in the order numbers, then positive, then limits,
 * with accepted sizes stored as whole twips at fifteen per pixel; pixelsText turns twips back into
 * pixel text. FrmSizeTest opens FrmSize over the fixture database, drives its boxes and buttons by
 * object name, and reads the system table back to see what a save wrote. Forms delete themselves
 * on close, so each step flushes deferred deletes before checking that a QPointer went null.
 */
#include "core/shell/WindowNames.h"
#include "desk/DeskFixture.h"
#include "desk/PhotoSize.h"
#include "desk/ui/FrmPhoto.h"
#include "desk/ui/FrmSize.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

using core::MessageBox;
using desk::FrmSize;
namespace PhotoSize = desk::PhotoSize;
using Verdict = PhotoSize::Verdict;

namespace {

TEST(PhotoSizeCheck, RefusesInTheOrderOfTheChecksAndStoresWholeTwips)
{
    // Each row pairs the two typed strings with the expected verdict; the twip columns matter only
    // for Accepted rows.
    struct Case {
        const char* width;
        const char* height;
        Verdict verdict;
        qint64 widthTwips;
        qint64 heightTwips;
    };
    // A number parsed out of the double range is judged by its sign and size ("1e400" is TooLarge,
    // "1e-400" and "-1e400" are NotPositive), while the words inf and nan, hex, a decimal comma
    // and inner spaces are not numbers; surrounding whitespace, exponents and a leading plus are
    // accepted.
    const Case cases[] = {
        {"", "210", Verdict::NotNumbers, 0, 0},
        {"150", "", Verdict::NotNumbers, 0, 0},
        {"abc", "210", Verdict::NotNumbers, 0, 0},
        {"abc", "0", Verdict::NotNumbers, 0, 0}, // the number check comes first
        {"inf", "210", Verdict::NotNumbers, 0, 0},
        {"nan", "210", Verdict::NotNumbers, 0, 0},
        {"150", "-inf", Verdict::NotNumbers, 0, 0},
        {"0x96", "210", Verdict::NotNumbers, 0, 0},
        {"1,5", "210", Verdict::NotNumbers, 0, 0},
        {"1 5", "210", Verdict::NotNumbers, 0, 0},
        {"0", "210", Verdict::NotPositive, 0, 0},
        {"150", "0", Verdict::NotPositive, 0, 0},
        {"-1", "210", Verdict::NotPositive, 0, 0},
        {"1e-400", "210", Verdict::NotPositive, 0, 0},
        {"351", "260", Verdict::TooLarge, 0, 0},
        {"350", "261", Verdict::TooLarge, 0, 0},
        {"1e400", "210", Verdict::TooLarge, 0, 0},
        {"-1e400", "210", Verdict::NotPositive, 0, 0},
        {"350", "260", Verdict::Accepted, 5250, 3900},
        {" 150 ", "\t210", Verdict::Accepted, 2250, 3150},
        {"1e2", "+2.1E2", Verdict::Accepted, 1500, 3150},
        {"150.5", "210", Verdict::Accepted, 2258, 3150}, // 2257.5 rounds away from zero
        {".5", "1.", Verdict::Accepted, 8, 15},
    };
    for (const Case& c : cases) {
        // Labels any failure with the pair being checked.
        SCOPED_TRACE(std::string(c.width) + " x " + c.height);
        const PhotoSize::Check result = PhotoSize::check(QString::fromUtf8(c.width), QString::fromUtf8(c.height));
        EXPECT_EQ(result.verdict, c.verdict);
        // Refused rows are not compared for twips, so their zeros carry no meaning.
        if (c.verdict == Verdict::Accepted) {
            EXPECT_EQ(result.widthTwips, c.widthTwips);
            EXPECT_EQ(result.heightTwips, c.heightTwips);
        }
    }
    // 2250 / 15 gives exactly 150; 2258 / 15 gives 150.5333…, written with 15 significant digits.
    EXPECT_EQ(PhotoSize::pixelsText(2250), QStringLiteral("150"));
    EXPECT_EQ(PhotoSize::pixelsText(2258), QStringLiteral("150.533333333333"));
}

class FrmSizeTest : public DeskFixture {
protected:
    static QLineEdit* txtWidth(const QWidget& f) { return child<QLineEdit>(f, "txtWidth"); }
    static QLineEdit* txtHeight(const QWidget& f) { return child<QLineEdit>(f, "txtHeight"); }
    // Buttons are found by object name, so "Cmdsave" must match the form's casing exactly.
    static void click(const QWidget& f, const char* name) { child<QPushButton>(f, name)->click(); }

    // The rows of the settings table, as "width x height".
    QStringList settingsRows()
    {
        // Ordered by rowid so that a save which appended a second row instead of updating shows up
        // in a stable order.
        const auto rows = db().query(QStringLiteral("SELECT photowidth, photoheight FROM system ORDER BY rowid"));
        // A failed query fails the test but still yields an empty list.
        EXPECT_TRUE(rows);
        QStringList all;
        for (const auto& row : rows ? rows->values : QList<QVariantList>())
            all.append(row[0].toString() + QStringLiteral(" x ") + row[1].toString());
        return all;
    }

    QPointer<FrmSize> openForm()
    {
        auto* form = new FrmSize(*context);
        // Closing then destroys the form, which the QPointer returned to each test observes.
        form->setAttribute(Qt::WA_DeleteOnClose);
        form->show();
        return form;
    }

    // deleteLater posts DeferredDelete events; sending them destroys closed forms now, without
    // running an event loop.
    static void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
};

TEST_F(FrmSizeTest, ShowsTheStoredSizeOrTheUnsetOneAndStoresOneRow)
{
    // 2257 twips is not a whole pixel: 2257 / 15 = 150.4666…, so the width box must show the
    // converted value rather than a rounded one.
    exec("UPDATE system SET photowidth=2257, photoheight=3150");
    QPointer<FrmSize> form = openForm();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("设置照片尺寸"));
    EXPECT_EQ(txtWidth(*form)->text(), QStringLiteral("150.466666666667"));
    EXPECT_EQ(txtHeight(*form)->text(), QStringLiteral("210"));
    form->close();
    settle();

    // Without a settings row: 167 x 237 on show, and the default button
    // followed by cancel stores nothing.
    exec("DELETE FROM system");
    // With the table empty the form shows the unset 167 x 237 size, while cmdDefault fills in 150
    // x 210.
    form = openForm();
    EXPECT_EQ(txtWidth(*form)->text(), QStringLiteral("167"));
    EXPECT_EQ(txtHeight(*form)->text(), QStringLiteral("237"));
    click(*form, "cmdDefault");
    EXPECT_EQ(txtWidth(*form)->text(), QStringLiteral("150"));
    EXPECT_EQ(txtHeight(*form)->text(), QStringLiteral("210"));
    click(*form, "cmdClose");
    settle();
    // cmdClose closes and deletes the form, and neither button wrote a row.
    EXPECT_FALSE(form);
    EXPECT_TRUE(settingsRows().isEmpty());

    // Saving adds the row; saving again changes it.
    form = openForm();
    // Only the width changes; the height keeps the unset 237, so the save stores round(150.5 × 15)
    // = 2258 and 237 × 15 = 3555.
    txtWidth(*form)->setText(QStringLiteral(" 150.5 "));
    click(*form, "Cmdsave");
    settle();
    EXPECT_FALSE(form) << "the save closes the form";
    // A single row: the first save inserted one.
    EXPECT_EQ(settingsRows(), QStringList{QStringLiteral("2258 x 3555")});
    form = openForm();
    EXPECT_EQ(txtWidth(*form)->text(), QStringLiteral("150.533333333333"));
    txtWidth(*form)->setText(QStringLiteral("350"));
    txtHeight(*form)->setText(QStringLiteral("260"));
    click(*form, "Cmdsave");
    settle();
    // Still one row: the second save updated it.
    EXPECT_EQ(settingsRows(), QStringList{QStringLiteral("5250 x 3900")});
    EXPECT_TRUE(MessageBox::shown().isEmpty());
}

TEST_F(FrmSizeTest, RefusedSizesKeepTheFormAndTheRow)
{
    struct Case {
        const char* width;
        const char* height;
        QString message;
    };
    const Case cases[] = {
        {"abc", "0", QStringLiteral("宽度和高度必须是数字!")},
        {"0", "210", QStringLiteral("宽度和高度必须大于0!")},
        {"351", "260", QStringLiteral("宽度不能大于350，高度不能大于260!")},
        {"350", "261", QStringLiteral("宽度不能大于350，高度不能大于260!")},
    };
    // One form serves every refused case, which proves that a refusal leaves it open.
    QPointer<FrmSize> form = openForm();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        MessageBox::clearShown();
        txtWidth(*form)->setText(QString::fromUtf8(c.width));
        txtHeight(*form)->setText(QString::fromUtf8(c.height));
        click(*form, "Cmdsave");
        settle();
        ASSERT_TRUE(form);
        EXPECT_TRUE(form->isVisible());
        EXPECT_EQ(txtWidth(*form)->text(), QString::fromUtf8(c.width));
        ASSERT_EQ(MessageBox::shown().size(), 1);
        EXPECT_EQ(MessageBox::shown()[0].title, QStringLiteral("Tolvarin"));
        EXPECT_EQ(MessageBox::shown()[0].text, c.message);
        EXPECT_EQ(MessageBox::shown()[0].icon, MessageBox::Icon::Warning);
        // The row the fixture starts with (150 x 210 pixels) is untouched by every refused save.
        EXPECT_EQ(settingsRows(), QStringList{QStringLiteral("2250 x 3150")});
    }
    form->close();
    settle();
}

TEST_F(FrmSizeTest, DatabaseFailuresAreReportedAndTheFormStaysOpen)
{
    // Without the table both the read on opening and the later save fail.
    exec("DROP TABLE system");
    QPointer<FrmSize> form = openForm();
    ASSERT_EQ(MessageBox::shown().size(), 1);
    EXPECT_EQ(MessageBox::shown()[0].icon, MessageBox::Icon::Critical);
    EXPECT_TRUE(MessageBox::shown()[0].text.contains(QStringLiteral("system")));
    // The boxes stay empty rather than showing the unset 167 x 237.
    EXPECT_TRUE(txtWidth(*form)->text().isEmpty()) << "a failed read is not an empty table";

    MessageBox::clearShown();
    // cmdDefault puts valid numbers in, so the save passes the checks and reaches the failing
    // write.
    click(*form, "cmdDefault");
    click(*form, "Cmdsave");
    settle();
    ASSERT_TRUE(form);
    EXPECT_TRUE(form->isVisible());
    ASSERT_EQ(MessageBox::shown().size(), 1);
    EXPECT_EQ(MessageBox::shown()[0].icon, MessageBox::Icon::Critical);
    form->close();
    settle();
}

TEST_F(FrmSizeTest, TheDeskTakesTheSavedSizeWhenTheFormCloses)
{
    addSession(QStringLiteral("S1"), true);
    addCandidate(QStringLiteral("2601010001"), QStringLiteral("S1"));
    exec("DELETE FROM system");
    // The desk's cmdSize button opens the form through the window registry, so the form must be
    // registered under PhotoSize.
    context->windows.registerWindow(core::WindowName::PhotoSize,
                                    [](core::AppContext& c, QWidget* parent) { return new FrmSize(c, parent); });
    auto desk = std::make_unique<desk::FrmPhoto>(*context);
    desk->setEnabledSessions({QStringLiteral("S1")});
    desk->show();
    // Without a row the rectangle keeps its designed size.
    EXPECT_FLOAT_EQ(desk->cropRectangle().width(), 2250);
    EXPECT_FLOAT_EQ(desk->cropRectangle().height(), 3150);

    child<QPushButton>(*desk, "cmdSize")->click();
    QPointer<QWidget> form = context->windows.find(core::WindowName::PhotoSize);
    ASSERT_TRUE(qobject_cast<FrmSize*>(form));
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->isModal());
    txtWidth(*form)->setText(QStringLiteral("200"));
    txtHeight(*form)->setText(QStringLiteral("250.5"));
    click(*form, "Cmdsave");
    settle();
    EXPECT_FALSE(form);
    // 200 × 15 = 3000 and 250.5 × 15 = 3757.5, rounded to 3758; the desk takes the new size once
    // the form closes.
    EXPECT_FLOAT_EQ(desk->cropRectangle().width(), 3000);
    EXPECT_FLOAT_EQ(desk->cropRectangle().height(), 3758);
    EXPECT_TRUE(MessageBox::shown().isEmpty());
}

} // namespace
