#include "core/db/Database.h"
#include "core/deploy/DatabaseMaker.h"
#include "core/security/PasswordHash.h"
#include "core/settings/DeploymentSettings.h"
#include "core/shell/MessageBox.h"
#include "core/shell/ui/Startup.h"
#include "support/program/ProgramFolder.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace core;

namespace {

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
        auto context = Startup(tree).run([&](AppContext& c) {
            loginShown = c.database && c.database->isOpen();
        });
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
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type='table' AND name<>'sqlite_sequence'")).toInt(), 9);
    const auto admin = db.query(QStringLiteral("SELECT user_password, user_manager, user_cheaker, user_normal FROM users WHERE user_no='SYSTEM'"));
    ASSERT_EQ(admin->size(), 1);
    EXPECT_TRUE(PasswordHash::verify(initialPassword, admin->values[0][0].toString()));
    EXPECT_EQ(admin->values[0].mid(1), (QVariantList{1, 1, 1}));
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
    const auto tables = package->query(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' AND name<>'sqlite_sequence' ORDER BY name"));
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
    EXPECT_FALSE(DatabaseMaker(tree).make(QStringLiteral(CANDICAM_SOURCE_DIR "/tools/make-database/deployment-sample.json"), &error));
    EXPECT_EQ(testsupport::readFile(tree.databaseFile()), before);
}

} // namespace
