/*
 * Drives the photo desk's ID-card poll end to end against a simulated reader. Each test scripts a
 * card for ReaderSimPeer, registers the reader control library, points the desk's port setting at
 * the simulator, and opens a FrmPhoto with only session S1 enabled. Every test that needs the
 * reader attaches it before openDesk. Most ticks are delivered by calling Timer1_Timer directly,
 * so the poll runs without CardEnable being ticked; the box is ticked only where the timer itself
 * is under test. Results are read back from the form's named child widgets, the simulator's
 * command log and the recorded message boxes.
 */
#include "core/shell/WindowNames.h"
#include "core/shell/ui/WindowRegistry.h"
#include "desk/CardReaderHost.h"
#include "desk/DeskFixture.h"
#include "desk/ui/FrmPhoto.h"
#include "platform/component/ComponentObject.h"
#include "platform/imvertia/ImvertiaLibrary.h"
#include "support/reader/ReaderSimPeer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using core::MessageBox;
using desk::FrmPhoto;
using testsupport::ReaderSimPeer;

namespace {

// Folder under the build directory, given by the CANDICAM_BINARY_DIR macro, that holds the control
// and image libraries the tests copy or register.
const QString kProgram = QStringLiteral(CANDICAM_BINARY_DIR "/program");
// The ID number the simulated card carries, with a capital X; candidates are stored with either
// case to test the case-blind lookup.
const QString kCardNumber = QStringLiteral("11010119800507002X");

// Script for ReaderSimPeer, one field per line; the photo-sample line makes the simulator supply a
// card photo, which the desk converts and shows.
const char* const kCard = "card name 张三\n"
                          "card sex 1\n"
                          "card nation 01\n"
                          "card born 19800507\n"
                          "card address 北京市东城区\n"
                          "card id 11010119800507002X\n"
                          "card authority 北京市公安局\n"
                          "card from 20050102\n"
                          "card to 长期\n"
                          "card photo-sample\n";

// Returns an empty array when the file cannot be opened, so the JPEG comparison depends on both
// files existing.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class CardPollTest : public DeskFixture {
protected:
    // S1 is enabled and S2 is not, so candidates in S2 must never be matched by a card. Several
    // enabled sessions are allowed so the fixture permits it, although openDesk enables only S1.
    void SetUp() override
    {
        DeskFixture::SetUp();
        // Stops here if the base fixture failed, since the sessions and the copy below need its
        // tree and database.
        ASSERT_FALSE(HasFatalFailure());
        allowSeveralEnabledSessions();
        addSession(QStringLiteral("S1"), true);
        addSession(QStringLiteral("S2"), false);
        // The image library the desk converts the card photo with.
        ASSERT_TRUE(
            QFile::copy(kProgram + QStringLiteral("/libImvertia.so"), tree.root() + QStringLiteral("/libImvertia.so")));
    }

    // The control registered in the test program folder, the reader on COM1.
    void attachReader(const ReaderSimPeer& sim)
    {
        // An empty path would leave the desk's port setting empty, and the desk would open with no
        // port to poll.
        ASSERT_FALSE(sim.devicePath().empty());
        // Records the control library in the tree's own component registry, which the desk looks
        // up when it creates its card reader.
        platform::registerComponentLibrary(QFile::encodeName(kProgram + QStringLiteral("/libCardovo.so")).toStdString(),
                                           QFile::encodeName(tree.componentRegistry()).toStdString());
        context->settings.setValue(FrmPhoto::ReaderSerialPortsSetting, QString::fromStdString(sim.devicePath()));
    }

    std::unique_ptr<FrmPhoto> openDesk()
    {
        auto desk = std::make_unique<FrmPhoto>(*context);
        // Only S1 is enabled, which is why the S2 candidate with the same card number is ignored
        // in the first test.
        desk->setEnabledSessions({QStringLiteral("S1")});
        desk->show();
        EXPECT_TRUE(desk->isVisible());
        // Drops any boxes shown while the desk opened, so each test counts only the boxes its own
        // steps cause.
        MessageBox::clearShown();
        return desk;
    }

    static QString chosen(const FrmPhoto& d) { return child<QComboBox>(d, "cboStuNo")->currentText(); }
    static QString idNumber(const FrmPhoto& d) { return child<QLineEdit>(d, "txtStuIdNo")->text(); }
    // The card photo is shown only once a read has produced a pixmap for the cardImage label.
    static bool cardShown(const FrmPhoto& d) { return !child<QLabel>(d, "cardImage")->pixmap().isNull(); }

    // Counts the "30 01" entries in the simulator's log, which the tests treat as one card read
    // each; the bool comparison adds 0 or 1.
    static int reads(const ReaderSimPeer& sim)
    {
        int count = 0;
        for (const std::string& command : sim.commandLog())
            count += command == "30 01";
        return count;
    }

    void addCandidateWithCard(const char* stuNo, const char* clsNo, const char* idNo)
    {
        // Candidates get a card number only through this helper; plain addCandidate leaves the
        // number empty, so such candidates can never match a card.
        Candidate c{QString::fromLatin1(stuNo), QString::fromLatin1(clsNo)};
        c.stuIdNo = QString::fromLatin1(idNo);
        addCandidate(c);
    }
};

} // namespace

TEST_F(CardPollTest, ACardChoosesItsCandidateEverySecondTickAndAgainAfterTheSave)
{
    // The stored number ends in a small x; the candidate of the session that
    // is not enabled does not count.
    addCandidateWithCard("2601010112", "S1", "11010119800507002x");
    // Same number with a capital X, but in S2, which openDesk leaves disabled; a match here would
    // make two candidates and a box, so the clean result below proves S2 is skipped.
    addCandidateWithCard("2602010555", "S2", "11010119800507002X");
    addCandidate(QStringLiteral("2601010113"), QStringLiteral("S1"));
    ReaderSimPeer sim(kCard);
    attachReader(sim);
    auto desk = openDesk();
    ASSERT_TRUE(desk->cardReader());

    auto* timer = desk->findChild<QTimer*>(QStringLiteral("Timer1"));
    // Ticking the box starts the 1000 ms timer; the ticks below are still called directly so the
    // test does not wait on real time.
    child<QCheckBox>(*desk, "CardEnable")->setChecked(true);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 1000);

    desk->Timer1_Timer();
    EXPECT_EQ(chosen(*desk), QStringLiteral("2601010112"));
    EXPECT_EQ(idNumber(*desk), kCardNumber);
    EXPECT_TRUE(cardShown(*desk));
    EXPECT_TRUE(child<QLabel>(*desk, "lblStuInfo2")->text().contains(QStringLiteral("张三")));
    EXPECT_TRUE(MessageBox::shown().isEmpty());
    // The whole exchange of the first tick, in order; any extra or reordered reader command fails
    // here.
    EXPECT_EQ(sim.commandLog(), (std::vector<std::string>{"12 FF", "61 FF 58", "20 01", "20 02", "30 01"}));

    // The card photo stays as .wlt, .bmp and the .jpg the image library made
    // of it in colour at quality 85.
    const QString folder = tree.cardPicDir() + QStringLiteral("/");
    for (const char* extension : {".wlt", ".bmp", ".jpg"})
        EXPECT_TRUE(QFile::exists(folder + kCardNumber + QLatin1String(extension))) << extension;
    // Converting the kept .bmp with the same library and arguments must give byte-identical
    // output, which shows the desk called the library with those arguments.
    platform::ImvertiaLibrary library(QFile::encodeName(kProgram).toStdString());
    const QString expected = dir.path() + QStringLiteral("/expected.jpg");
    library.bmpToJpg(QFile::encodeName(folder + kCardNumber + QStringLiteral(".bmp")).toStdString(),
                     QFile::encodeName(expected).toStdString(), -1, 85);
    EXPECT_EQ(readAll(folder + kCardNumber + QStringLiteral(".jpg")), readAll(expected));

    // The card stays on the reader: read at ticks 1, 3, 5.
    std::vector<int> readsAfterTick = {reads(sim)};
    for (int tick = 2; tick <= 5; ++tick) {
        desk->Timer1_Timer();
        readsAfterTick.push_back(reads(sim));
    }
    // Counts after ticks 1 to 5: 1, 1, 2, 2, 3. Ticks 2 and 4 send no read, because a tick after a
    // read clears the last number instead of reading again.
    EXPECT_EQ(readsAfterTick, (std::vector<int>{1, 1, 2, 2, 3}));

    // After the save the same card chooses the candidate again.
    desk->returnToWaiting();
    // Returning to waiting drops the choice; tick 5 has just read, yet a single tick below chooses
    // the candidate again.
    EXPECT_TRUE(chosen(*desk).isEmpty());
    desk->Timer1_Timer();
    EXPECT_EQ(chosen(*desk), QStringLiteral("2601010112"));
    EXPECT_TRUE(MessageBox::shown().isEmpty());

    child<QCheckBox>(*desk, "CardEnable")->setChecked(false);
    // Unticking the box stops the timer, so the poll stays off until it is ticked again.
    EXPECT_FALSE(timer->isActive());
}

TEST_F(CardPollTest, UnknownAndSharedNumbersAreReportedAndSessionsOpenOnce)
{
    ReaderSimPeer sim(kCard);
    attachReader(sim);
    // This candidate has no card number, so the read below matches nobody and gives the
    // information box.
    addCandidate(QStringLiteral("2601010112"), QStringLiteral("S1"));
    auto desk = openDesk();

    desk->Timer1_Timer();
    ASSERT_EQ(MessageBox::shown().size(), 1);
    EXPECT_EQ(MessageBox::shown()[0].title, QStringLiteral("身份证扫描"));
    EXPECT_EQ(MessageBox::shown()[0].text, QStringLiteral("考生库中未找到对应的考生信息！"));
    EXPECT_EQ(MessageBox::shown()[0].icon, MessageBox::Icon::Information);
    EXPECT_TRUE(chosen(*desk).isEmpty());

    // Two candidates of the enabled sessions share the number.
    addCandidateWithCard("2601010120", "S1", "11010119800507002X");
    addCandidateWithCard("2601010121", "S1", "11010119800507002X");
    int sessionWindows = 0;
    QPointer<QDialog> sessions;
    // Replaces the sessions window with a counting factory; the QPointer turns null once the
    // dialog is deleted, which the end of the test checks.
    context->windows.registerWindow(core::WindowName::Sessions, [&](core::AppContext&, QWidget* parent) {
        ++sessionWindows;
        sessions = new QDialog(parent);
        return sessions.data();
    });
    MessageBox::clearShown();
    desk->Timer1_Timer(); // clears the number of the last read
    // Both S1 candidates carry the number, so the lookup cannot choose. It shows one box with the
    // product title and no icon, and opens the sessions window.
    desk->Timer1_Timer();
    ASSERT_EQ(MessageBox::shown().size(), 1);
    EXPECT_EQ(MessageBox::shown()[0].text,
              QStringLiteral("身份证11010119800507002X找到多条记录，请禁止无关场次摄像！"));
    EXPECT_EQ(MessageBox::shown()[0].title, MessageBox::productTitle());
    EXPECT_EQ(MessageBox::shown()[0].icon, MessageBox::Icon::None);
    EXPECT_EQ(sessionWindows, 1);
    ASSERT_TRUE(sessions);
    EXPECT_TRUE(chosen(*desk).isEmpty());

    // While the session management is open the poll rests.
    sim.clearLog();
    // Four ticks with the sessions dialog still open send no reader command, open no second window
    // and add no box.
    for (int tick = 0; tick < 4; ++tick)
        desk->Timer1_Timer();
    EXPECT_TRUE(sim.commandLog().empty());
    EXPECT_EQ(sessionWindows, 1);
    EXPECT_EQ(MessageBox::shown().size(), 1);
    sessions->close();
    // Processing deferred deletes is what deletes the closed dialog, so the QPointer must be null
    // afterwards.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(sessions);
}

TEST_F(CardPollTest, APendingStillStopsThePollUntilItIsSavedOrDropped)
{
    addCandidateWithCard("2601010112", "S1", "11010119800507002X");
    addCandidate(QStringLiteral("2601010113"), QStringLiteral("S1"));
    ReaderSimPeer sim(kCard);
    attachReader(sim);
    auto desk = openDesk();
    ASSERT_TRUE(desk->chooseCandidate(QStringLiteral("2601010113")));
    // Taking a photo leaves a still that is not saved yet; this pending still is what the poll
    // must wait for.
    child<QPushButton>(*desk, "cmdPhoto")->click();
    MessageBox::clearShown();

    desk->Timer1_Timer();
    // No reader command at all: the poll is skipped before any read, so neither the number nor the
    // choice changes.
    EXPECT_TRUE(sim.commandLog().empty());
    EXPECT_TRUE(idNumber(*desk).isEmpty());
    EXPECT_EQ(chosen(*desk), QStringLiteral("2601010113"));

    // Cancelling drops the still, and the very next tick reads the card and moves the choice to
    // the card's candidate.
    child<QPushButton>(*desk, "cmdCancel")->click();
    desk->Timer1_Timer();
    EXPECT_EQ(chosen(*desk), QStringLiteral("2601010112"));
}

TEST_F(CardPollTest, WithoutTheControlTheDeskOpensAndTheBoxUnticksItself)
{
    // No attachReader here, so no control is registered and the desk opens without a card reader.
    auto desk = openDesk();
    EXPECT_FALSE(desk->cardReader());
    auto* box = child<QCheckBox>(*desk, "CardEnable");
    box->setChecked(true);
    // The box unticks itself after the one critical box, which names the control identifier the
    // desk could not create.
    EXPECT_FALSE(box->isChecked());
    EXPECT_FALSE(desk->findChild<QTimer*>(QStringLiteral("Timer1"))->isActive());
    ASSERT_EQ(MessageBox::shown().size(), 1);
    EXPECT_EQ(MessageBox::shown()[0].icon, MessageBox::Icon::Critical);
    EXPECT_TRUE(MessageBox::shown()[0].text.contains(QStringLiteral("CARDOVO.CardovoCtrl.1")));
}

TEST_F(CardPollTest, TheControlDrawsTheLastCardPhotoOnTheDesk)
{
    addCandidateWithCard("2601010112", "S1", "11010119800507002X");
    ReaderSimPeer sim(kCard);
    attachReader(sim);
    auto desk = openDesk();
    desk::CardReaderHost* host = desk->cardReader();
    ASSERT_TRUE(host);
    // Before any read the control draws a white surface; pixel (1, 1) of a 4x4 render is checked.
    EXPECT_EQ(host->render(QSize(4, 4)).pixel(1, 1), qRgb(255, 255, 255));

    // Ticking the box starts the poll: the first read comes with the timer.
    child<QCheckBox>(*desk, "CardEnable")->setChecked(true);
    // Waits up to 5000 ms while events run, since here the read comes from the real timer and not
    // from a direct call.
    EXPECT_TRUE(QTest::qWaitFor([&] { return cardShown(*desk); }, 5000));
    EXPECT_EQ(chosen(*desk), QStringLiteral("2601010112"));
    const QImage drawn = host->render(QSize(102, 126));
    EXPECT_EQ(drawn.pixel(2, 2), qRgb(0x8C, 0xB4, 0xE6)) << "the ground of the card photo";

    // The control's state box goes through the desk's message boxes.
    MessageBox::clearShown();
    // The control's own state call must reach the desk's MessageBox, with an empty title and no
    // icon.
    host->object().call("GetState");
    ASSERT_EQ(MessageBox::shown().size(), 1);
    EXPECT_EQ(MessageBox::shown()[0].text, QStringLiteral("操作成功"));
    EXPECT_TRUE(MessageBox::shown()[0].title.isEmpty());
    EXPECT_EQ(MessageBox::shown()[0].icon, MessageBox::Icon::None);
}

TEST_F(CardPollTest, ATickThatComesDuringAReadIsSkipped)
{
    addCandidateWithCard("2601010112", "S1", "11010119800507002X");
    ReaderSimPeer sim(kCard);
    attachReader(sim);
    auto desk = openDesk();
    ASSERT_TRUE(desk->cardReader());
    // The control asks for its redraw at the end of the read, while the
    // read still runs: a tick delivered then must not start another.
    int nested = 0;
    // The control's redraw request comes while the read is still running; calling Timer1_Timer
    // from it simulates a tick arriving mid-read.
    desk->cardReader()->onInvalidate = [&] {
        ++nested;
        desk->Timer1_Timer();
    };
    desk->Timer1_Timer();
    // The nested tick ran exactly once yet only one read was logged, so a tick during a read
    // returns without reading.
    EXPECT_EQ(nested, 1);
    EXPECT_EQ(reads(sim), 1);
    EXPECT_EQ(chosen(*desk), QStringLiteral("2601010112"));
}

TEST_F(CardPollTest, ANumberThatIsNoSafeNameConvertsNothingButIsLookedUp)
{
    // The number as read, padding and all, is what is looked up.
    addCandidateWithCard("2601010112", "S1", "../../x           ");
    // The second card id line takes over from the one in kCard, as the number shown below proves.
    ReaderSimPeer sim(std::string(kCard) + "card id ../../x\n");
    attachReader(sim);
    auto desk = openDesk();
    desk->Timer1_Timer();
    EXPECT_EQ(idNumber(*desk), QStringLiteral("../../x           "));
    EXPECT_EQ(chosen(*desk), QStringLiteral("2601010112"));
    // No photo is shown because nothing was converted for this number.
    EXPECT_FALSE(cardShown(*desk));
    EXPECT_TRUE(MessageBox::shown().isEmpty());
    // The card photo folder stays empty and no x.jpg appears at the tree root, so the number is
    // never used as a file name.
    EXPECT_TRUE(QDir(tree.cardPicDir()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
    EXPECT_FALSE(QFile::exists(tree.root() + QStringLiteral("/x.jpg")));
}
