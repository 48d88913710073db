#include "core/db/Database.h"
#include "core/deploy/DatabaseMaker.h"
#include "core/security/PasswordHash.h"
#include "core/settings/DeploymentSettings.h"
#include "core/shell/MessageBox.h"
#include "core/shell/ui/SharedDialogs.h"
#include "core/shell/ui/Startup.h"
#include "support/program/ProgramFolder.h"
#include "support/test_support.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <thread>

#include <sqlcipher/sqlite3.h>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace core;

namespace {

// The box speaks Chinese only: apart from the file names it names, no Latin
// letter (the library's English texts stay out).
bool isChineseBesides(QString text, const QStringList& names)
{
    for (const QString& name : names)
        text.remove(name);
    return std::none_of(text.cbegin(), text.cend(), [](QChar c) { return c.isLetter() && c.unicode() < 0x80; });
}

class StartupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(testsupport::makeDeliveredProgramFolder(tree, &initialPassword));
    }

    // Runs start-up as the program does; true when the login was reached.
    bool startUp(std::unique_ptr<AppContext>* contextOut = nullptr)
    {
        bool loginShown = false;
        interruptedWorkFinished = false;
        auto context = Startup(tree, [this](ProgramContext&) {
                           interruptedWorkFinished = true;
                       }).run([&](AppContext& c) { loginShown = c.database && c.database->isOpen(); });
        EXPECT_EQ(loginShown, context != nullptr);
        if (contextOut)
            *contextOut = std::move(context);
        return loginShown;
    }

    void setDatabasePassword(const QString& password)
    {
        auto settings = DeploymentSettings::load(tree.settingsFile());
        ASSERT_TRUE(settings);
        settings->setValue(DeploymentSettings::DatabasePassword, password);
        ASSERT_TRUE(settings->save(tree.settingsFile()));
    }

    QString databasePassword() const { return DeploymentSettings::load(tree.settingsFile())->databasePassword(); }

    QTemporaryDir dir;
    ProgramTree tree{dir.path()};
    QString initialPassword;
    ScriptedDialogs dialogs;
    // Set when the last startUp() handed over the work an earlier run left.
    bool interruptedWorkFinished = false;
};

TEST_F(StartupTest, DeliveredFolderReachesTheLogin)
{
    QDir(tree.picDir()).removeRecursively();
    std::unique_ptr<AppContext> context;
    ASSERT_TRUE(startUp(&context));
    EXPECT_TRUE(MessageBox::shown().isEmpty());
    EXPECT_TRUE(QFileInfo(tree.picDir()).isDir());

    // The delivered database: nine tables, the administrator with all rights.
    auto& db = *context->database;
    EXPECT_EQ(
        db.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type='table' AND name<>'sqlite_sequence'"))
            .toInt(),
        9);
    const auto admin = db.query(QStringLiteral(
        "SELECT user_password, user_manager, user_cheaker, user_normal FROM users WHERE user_no='SYSTEM'"));
    ASSERT_EQ(admin->size(), 1);
    EXPECT_TRUE(PasswordHash::verify(initialPassword, admin->values[0][0].toString()));
    EXPECT_EQ(admin->values[0].mid(1), (QVariantList{1, 1, 1}));
}

// Notes when the wait window is painted while it is on the screen.
class WaitWindowWatch : public QObject {
public:
    std::atomic<bool> painted{false};

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (event->type() == QEvent::Paint && widget && qobject_cast<Frmstart*>(widget->window())
            && widget->window()->windowHandle() && widget->window()->windowHandle()->isExposed())
            painted = true;
        return false;
    }
};

// Opening the database may block while another program holds the file: the
// wait window is on the screen while the open waits, start-up goes on once
// the file is free, and the wait window is gone after.
TEST_F(StartupTest, WaitWindowIsOnTheScreenWhileTheDatabaseIsBusy)
{
    WaitWindowWatch watch;
    QApplication::instance()->installEventFilter(&watch);
    std::promise<void> locked;
    bool paintedWhileLocked = false;
    std::thread otherProgram([&] {
        QString error;
        auto db = db::Database::open(tree.databaseFile(), databasePassword(), &error);
        if (!db || !db->exec(QStringLiteral("BEGIN EXCLUSIVE"))) {
            locked.set_value();
            return;
        }
        locked.set_value();
        // Well within the connection's busy timeout.
        const QDeadlineTimer deadline(3000);
        while (!watch.painted && !deadline.hasExpired())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        paintedWhileLocked = watch.painted;
        db->exec(QStringLiteral("COMMIT"));
    });
    locked.get_future().wait();
    const bool started = startUp();
    otherProgram.join();
    QApplication::instance()->removeEventFilter(&watch);

    EXPECT_TRUE(paintedWhileLocked);
    EXPECT_TRUE(started);
    EXPECT_TRUE(MessageBox::shown().isEmpty());
    for (QWidget* window : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<Frmstart*>(window) && window->isVisible());
}

TEST_F(StartupTest, ExistingPhotoFolderIsLeftAlone)
{
    testsupport::writeFile(tree.picDir() + QStringLiteral("/0101001.jpg"), "photo");
    ASSERT_TRUE(startUp());
    EXPECT_EQ(testsupport::readFile(tree.picDir() + QStringLiteral("/0101001.jpg")), QByteArray("photo"));
}

TEST_F(StartupTest, WrongKeyShowsTheFailureWithoutTheKeyAndNoLogin)
{
    const QString rightKey = databasePassword();
    const QString wrongKey = QStringLiteral("wrong-key-7f3a");
    setDatabasePassword(wrongKey);

    EXPECT_FALSE(startUp());
    const auto shown = MessageBox::shown();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].title, QStringLiteral("Tolvarin"));
    EXPECT_EQ(shown[0].icon, MessageBox::Icon::Critical);
    EXPECT_FALSE(shown[0].text.isEmpty());
    EXPECT_FALSE(shown[0].text.contains(wrongKey));
    EXPECT_FALSE(shown[0].text.contains(rightKey));
    // The box names the file and the setting that may be wrong.
    EXPECT_TRUE(shown[0].text.contains(tree.databaseFile())) << shown[0].text.toStdString();
    EXPECT_TRUE(shown[0].text.contains(QStringLiteral("Candicam.ini")));
    EXPECT_TRUE(isChineseBesides(shown[0].text, {tree.databaseFile(), QStringLiteral("Candicam.ini")}))
        << shown[0].text.toStdString();
}

// An empty file or another database opens with any key; without the
// operators' table it is refused as a wrong key is, and left as it was.
TEST_F(StartupTest, DatabaseWithoutOperatorsIsRefusedLikeAWrongKey)
{
    const QString key = databasePassword();
    const QString other = dir.filePath(QStringLiteral("other.dat"));
    {
        QString error;
        auto db = db::Database::create(other, key, &error);
        ASSERT_TRUE(db) << error.toStdString();
        ASSERT_TRUE(db->exec(QStringLiteral("CREATE TABLE student(stu_no TEXT)")));
    }
    for (const QByteArray& content : {QByteArray(), testsupport::readFile(other)}) {
        SCOPED_TRACE(content.size());
        MessageBox::clearShown();
        testsupport::writeFile(tree.databaseFile(), content);

        EXPECT_FALSE(startUp());
        const auto shown = MessageBox::shown();
        ASSERT_EQ(shown.size(), 1);
        EXPECT_EQ(shown[0].icon, MessageBox::Icon::Critical);
        EXPECT_TRUE(shown[0].text.contains(tree.databaseFile())) << shown[0].text.toStdString();
        EXPECT_TRUE(shown[0].text.contains(QStringLiteral("Candicam.ini")));
        EXPECT_FALSE(shown[0].text.contains(key));
        EXPECT_TRUE(isChineseBesides(shown[0].text, {tree.databaseFile(), QStringLiteral("Candicam.ini")}))
            << shown[0].text.toStdString();
        EXPECT_EQ(testsupport::readFile(tree.databaseFile()), content);
    }
}

// Folders 0700, regular files 0600 below data/, as delivered and after each
// start; links are not followed and nothing outside data/ changes.
TEST_F(StartupTest, DataTreeIsTheOwnersAlone)
{
    const auto modeOf = [](const QString& path) {
        struct stat info {};
        EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
        return info.st_mode & 07777;
    };
    const auto expectOwnersAlone = [&] {
        EXPECT_EQ(modeOf(tree.dataDir()), 0700u);
        QDirIterator entries(tree.dataDir(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks,
                             QDirIterator::Subdirectories);
        while (entries.hasNext()) {
            const QString path = entries.next();
            EXPECT_EQ(modeOf(path), QFileInfo(path).isDir() ? 0700u : 0600u) << path.toStdString();
        }
    };
    expectOwnersAlone(); // as delivered

    const QString outside = tree.root() + QStringLiteral("/shared.txt");
    testsupport::writeFile(outside, "shared");
    const QString onsite = tree.paizhaoDir() + QStringLiteral("/0101");
    testsupport::writeFile(onsite + QStringLiteral("/212-10000001.jpg"), "photo");
    for (const QString& path : {tree.dataDir(), tree.picDir(), onsite})
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0775), 0);
    for (const QString& path : {tree.databaseFile(), onsite + QStringLiteral("/212-10000001.jpg"), outside})
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0664), 0);
    ASSERT_TRUE(QFile::link(outside, tree.picDir() + QStringLiteral("/link.jpg")));
    // The settings hold the database password.
    ASSERT_EQ(::chmod(QFile::encodeName(tree.settingsFile()).constData(), 0644), 0);

    ASSERT_TRUE(startUp());
    expectOwnersAlone();
    EXPECT_EQ(modeOf(outside), 0664u);
    EXPECT_EQ(modeOf(tree.settingsFile()), 0600u);

    // Once the whole tree has been walked, a start sets data/ and its own
    // entries only (what it costs no longer grows with the photos): a file
    // deep below keeps what another program gave it, out of everybody else's
    // reach behind data/.
    const QString deep = onsite + QStringLiteral("/212-10000001.jpg");
    for (const QString& path : {tree.dataDir(), tree.picDir()})
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0775), 0);
    for (const QString& path : {tree.databaseFile(), deep})
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0664), 0);
    std::unique_ptr<AppContext> second;
    ASSERT_TRUE(startUp(&second));
    second.reset();
    for (const QString& path : {tree.dataDir(), tree.picDir()})
        EXPECT_EQ(modeOf(path), 0700u) << path.toStdString();
    EXPECT_EQ(modeOf(tree.databaseFile()), 0600u);
    EXPECT_EQ(modeOf(deep), 0664u);

    // A data folder without the record of that walk (one of an older version,
    // or copied in) is walked whole again.
    ASSERT_TRUE(QFile::remove(tree.dataDir() + QStringLiteral("/.owner-only")));
    ASSERT_TRUE(startUp());
    expectOwnersAlone();
}

// What an earlier run left half done is finished only by a start that has
// recognised its database: with the wrong key the work is not handed over,
// and the files stay for the next start.
TEST_F(StartupTest, AStartWithoutItsDatabaseFinishesNothing)
{
    const QString password = databasePassword();
    setDatabasePassword(QStringLiteral("wrong-key-7f3a"));
    EXPECT_FALSE(startUp());
    EXPECT_FALSE(interruptedWorkFinished);
    MessageBox::clearShown();
    setDatabasePassword(password);

    ASSERT_TRUE(startUp());
    EXPECT_TRUE(interruptedWorkFinished);
}

// A compaction cut short leaves its copy of the database and the copy's
// journal beside the database; the next start removes both (a link, not what
// it points to), then hands the open, upgraded database to the work the
// program finishes for its subsystems.
TEST_F(StartupTest, StartRemovesWhatAnInterruptedCompactionLeftAndFinishesTheRest)
{
    const QString copy = tree.compactionCopy();
    const QString outside = tree.root() + QStringLiteral("/kept.dat");
    testsupport::writeFile(copy, "half a copy");
    testsupport::writeFile(outside, "kept");
    ASSERT_TRUE(QFile::link(outside, copy + QStringLiteral("-journal")));

    bool finished = false;
    QString error;
    auto context = Startup::prepare(tree, &error, [&](ProgramContext& c) {
        finished = c.dataEnvironment && c.database
            && c.database->scalar(QStringLiteral("SELECT count(*) FROM users")).toInt() > 0;
    });
    ASSERT_TRUE(context) << error.toStdString();
    EXPECT_TRUE(finished);
    EXPECT_FALSE(QFileInfo::exists(copy));
    EXPECT_FALSE(QFileInfo(copy + QStringLiteral("-journal")).isSymLink());
    EXPECT_EQ(testsupport::readFile(outside), QByteArray("kept"));
}

// A second copy of the program on the same folder says so in Chinese and
// ends before it touches anything; the lock goes with the first copy, even
// when that one is killed.
TEST_F(StartupTest, ASecondCopyOnTheSameFolderEndsWithItsMessage)
{
    std::unique_ptr<AppContext> first;
    ASSERT_TRUE(startUp(&first));

    EXPECT_FALSE(startUp());
    auto shown = MessageBox::shown();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].title, QStringLiteral("Tolvarin"));
    EXPECT_EQ(shown[0].icon, MessageBox::Icon::Critical);
    EXPECT_TRUE(shown[0].text.contains(QStringLiteral("已在此程序文件夹中运行"))) << shown[0].text.toStdString();
    EXPECT_TRUE(shown[0].text.contains(QDir::toNativeSeparators(tree.root())));
    EXPECT_FALSE(interruptedWorkFinished); // the first copy's saves are left alone

    first.reset();
    MessageBox::clearShown();
    ASSERT_TRUE(startUp(&first));
    first.reset();

    // A copy killed while it runs leaves no lock behind.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        QString error;
        auto lock = ProgramLock::take(tree, &error);
        ::_exit(lock ? (::pause(), 0) : 3);
    }
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            QString error;
            return !ProgramLock::take(tree, &error);
        },
        5000));
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_TRUE(startUp());
    EXPECT_TRUE(MessageBox::shown().isEmpty());
}

TEST_F(StartupTest, MissingDatabaseIsNeverCreated)
{
    ASSERT_TRUE(QFile::remove(tree.databaseFile()));
    EXPECT_FALSE(startUp());
    ASSERT_EQ(MessageBox::shown().size(), 1);
    EXPECT_FALSE(QFile::exists(tree.databaseFile()));
}

TEST_F(StartupTest, MissingSettingsOrDataFolderStopsStartUp)
{
    ASSERT_TRUE(QFile::remove(tree.settingsFile()));
    EXPECT_FALSE(startUp());

    MessageBox::clearShown();
    ASSERT_TRUE(QDir(tree.dataDir()).removeRecursively());
    testsupport::writeFile(tree.settingsFile(), "[database]\npassword=x\n");
    EXPECT_FALSE(startUp());
    EXPECT_EQ(MessageBox::shown().size(), 1);
    EXPECT_FALSE(QFileInfo::exists(tree.picDir()));
}

TEST_F(StartupTest, DatabaseIsEncryptedAndTemplateIsPlain)
{
    QString error;
    EXPECT_FALSE(db::Database::open(tree.databaseFile(), QString(), &error));
    EXPECT_FALSE(error.isEmpty());

    auto package = db::Database::open(tree.packageTemplate(), QString(), &error);
    ASSERT_TRUE(package) << error.toStdString();
    const auto tables = package->query(
        QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' AND name<>'sqlite_sequence' ORDER BY name"));
    QStringList names;
    for (const auto& row : tables->values)
        names.append(row[0].toString());
    EXPECT_EQ(names, (QStringList{"class", "photo", "status", "student", "system", "unit"}));
    EXPECT_EQ(package->scalar(QStringLiteral("SELECT count(*) FROM student")).toInt(), 0);

    EXPECT_EQ(QFile::permissions(tree.settingsFile()) & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
}

TEST_F(StartupTest, MakingTwiceKeepsTheExistingDatabase)
{
    const QByteArray before = testsupport::readFile(tree.databaseFile());
    QString error;
    EXPECT_FALSE(DatabaseMaker(tree).make(
        QStringLiteral(CANDICAM_SOURCE_DIR "/tools/make-database/deployment-sample.json"), &error));
    EXPECT_EQ(testsupport::readFile(tree.databaseFile()), before);
}

} // namespace
