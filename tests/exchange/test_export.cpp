/*
 * Tests the export of chosen exam sessions into one archive package in the program tree's output
 * folder. The export is driven three ways: through the fixture's exportSessions helper, through
 * exchange::ExportRun directly, and through the FrmOutput window. Most tests build a small
 * database and photo tree in PackageContent, run the export, then unpack the package and read its
 * outdb.dat with both the sqlite3 shell and core::db::Database. Failure cases check the text of
 * each box shown, and that an earlier package in output and the tmp folder are left as they were.
 * PermissionsApply lets the write-permission case fail even when the tests run as root.
 */
#include "exchange/ExportFixture.h"

#include "core/busy/BusyRun.h"
#include "core/shell/WindowNames.h"
#include "core/shell/ui/WindowRegistry.h"
#include "exchange/ui/ExchangeWindows.h"
#include "exchange/ui/FrmOutput.h"
#include "platform/archive/ArchiveReader.h"

#include <QApplication>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QTest>

#include <functional>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

using core::MessageBox;

QStringList columnsOf(core::db::Database& db, const QString& table)
{
    QStringList names;
    // The table name is bracket-quoted so SQLite reads it as an identifier.
    const auto rows = db.query(QStringLiteral("PRAGMA table_info([%1])").arg(table));
    for (const QVariantList& row : rows.value_or(core::db::Rows{}).values)
        names.append(row.at(1).toString());
    names.sort();
    return names;
}

// Takes the list by value and sorts the copy, so an expected list can be written in any order and
// still compare equal to a sorted result.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// Two sessions of different code lengths, candidates with every kind of
// registration-photo folder, a card photo, a Chinese photo name, a nested
// file in a session folder and a candidate without photos.
class PackageContent : public ExportFixture {
protected:
    // Builds the scene the package tests share: sessions 0101 and A0102003 are exported, while
    // 0999 exists only to prove it is left out. Each candidate covers one case of locating a
    // registration photo.
    void SetUp() override
    {
        ExportFixture::SetUp();
        addSession(QStringLiteral("0101"));
        addSession(QStringLiteral("A0102003"));
        addSession(QStringLiteral("0999")); // not chosen
        // The only candidate with a card id; its .jpg card photo is carried and the .bmp beside it
        // is not.
        addCandidate(QStringLiteral("010100001"), QStringLiteral("0101"), QStringLiteral("p1.jpg"), {},
                     QStringLiteral("110101200001011234"));
        // A folder of blanks counts as no folder, so p2.jpg is looked up directly under pic.
        addCandidate(QStringLiteral("010100002"), QStringLiteral("0101"), QStringLiteral("p2.jpg"),
                     QStringLiteral("   "));
        // The folder is trimmed before lookup, so p3.jpg is found under pic/sub, while the student
        // row keeps " sub " as written.
        addCandidate(QStringLiteral("A01020031"), QStringLiteral("A0102003"), QStringLiteral("p3.jpg"),
                     QStringLiteral(" sub "));
        // No file named gone.jpg is written. The candidate's row is still exported (row 3 of
        // student), but no photo is carried for it.
        addCandidate(QStringLiteral("A01020032"), QStringLiteral("A0102003"), QStringLiteral("gone.jpg"), {}, {}, 1);
        addCandidate(QStringLiteral("099900001"), QStringLiteral("0999"), QStringLiteral("p9.jpg"));
        testsupport::writeFile(tree.root() + QStringLiteral("/data/pic/p1.jpg"), "p1");
        testsupport::writeFile(tree.root() + QStringLiteral("/data/pic/p2.jpg"), "p2");
        testsupport::writeFile(tree.root() + QStringLiteral("/data/pic/sub/p3.jpg"), "p3");
        testsupport::writeFile(tree.root() + QStringLiteral("/data/pic/p9.jpg"), "p9");
        testsupport::writeFile(tree.root() + QStringLiteral("/data/cardPic/110101200001011234.jpg"), "card");
        testsupport::writeFile(tree.root() + QStringLiteral("/data/cardPic/110101200001011234.bmp"), "raw");
        // Photos are added 02 before 01, and the package numbers them in that order:
        // 07-00000002.jpg gets photo_id 1.
        addPhoto(QStringLiteral("010100001"), QStringLiteral("0101"), QStringLiteral("07-00000002.jpg"));
        addPhoto(QStringLiteral("010100001"), QStringLiteral("0101"), QStringLiteral("07-00000001.jpg"));
        addPhoto(QStringLiteral("A01020031"), QStringLiteral("A0102003"), QStringLiteral("照片一.jpg"));
        addPhoto(QStringLiteral("099900001"), QStringLiteral("0999"), QStringLiteral("07-00000009.jpg"));
        // A file in a session folder with no photo row; the package still carries it under
        // paizhao/0101/old, so the whole session folder is copied.
        testsupport::writeFile(photoPath(QStringLiteral("0101"), QStringLiteral("old/07-00000000.jpg")), "older");
        // Two log rows, with states 4 then 2; the package's status table must list them as "4,2".
        addLogRow(QStringLiteral("010100001"), 4);
        addLogRow(QStringLiteral("010100001"), 2);
        // Only E9 is left active, so every exported student and photo row carries exm_no E9.
        exec(QStringLiteral("UPDATE exam SET exm_status=0"));
        exec(QStringLiteral("INSERT INTO exam(exm_no, exm_name, exm_status) VALUES('E9','考试',1)"));
        // With every exam area disabled, exmareano is exported empty.
        exec(QStringLiteral("UPDATE ExamArea SET enabled=0"));
    }
};

TEST_F(PackageContent, PackageOpensWithStandardToolsAndHoldsExactlyTheChosenSessions)
{
    // On failure, the streamed box texts show which step stopped the export.
    ASSERT_TRUE(exportSessions({QStringLiteral("0101"), QStringLiteral("A0102003")}))
        << runBoxTexts().join(u'|').toStdString();
    // A successful run shows exactly two boxes: the confirmation, then the success message.
    EXPECT_EQ(
        runBoxTexts(),
        QStringList({QStringLiteral("您确定要生成所选场次的考生数据吗？"), QStringLiteral("数据上报生成成功！")}));
    // After success the output folder is opened once, and the busy prompt is shown and then
    // closed.
    EXPECT_EQ(view.opened, QStringList{tree.root() + QStringLiteral("/output")});
    EXPECT_EQ(view.busy, QStringList({exchange::ExportRun::busyPrompt(), QStringLiteral("closed")}));
    // Progress is checked as ending at 4.
    EXPECT_EQ(view.progress, 4);
    // The log names the package it made, and nothing else.
    EXPECT_EQ(view.log, QStringList{QStringLiteral("数据包已生成：") + packageFile()});
    // Nothing but the package in output; no file left directly in tmp.
    EXPECT_EQ(tree_of(tree.root() + QStringLiteral("/output")), QStringList{QStringLiteral("4401-07.dat")});
    // Only files directly in tmp are checked; the work files must be gone once the package is
    // published.
    EXPECT_TRUE(QDir(tree.root() + QStringLiteral("/tmp")).entryList(QDir::Files).isEmpty());

    const QString unpacked = unpack(packageFile());
    // The expected entries leave out session 0999, the .bmp card photo and gone.jpg. Folders
    // appear with a trailing slash.
    EXPECT_EQ(tree_of(unpacked),
              sorted({
                  QStringLiteral("outdb.dat"),
                  QStringLiteral("paizhao/"),
                  QStringLiteral("paizhao/0101/"),
                  QStringLiteral("paizhao/0101/07-00000001.jpg"),
                  QStringLiteral("paizhao/0101/07-00000002.jpg"),
                  QStringLiteral("paizhao/0101/old/"),
                  QStringLiteral("paizhao/0101/old/07-00000000.jpg"),
                  QStringLiteral("paizhao/A0102003/"),
                  QStringLiteral("paizhao/A0102003/照片一.jpg"),
                  QStringLiteral("pic/"),
                  QStringLiteral("pic/p1.jpg"),
                  QStringLiteral("pic/p2.jpg"),
                  QStringLiteral("pic/sub/"),
                  QStringLiteral("pic/sub/p3.jpg"),
                  QStringLiteral("cardpic/"),
                  QStringLiteral("cardpic/110101200001011234.jpg"),
              }));
    EXPECT_EQ(testsupport::readFile(unpacked + QStringLiteral("/pic/sub/p3.jpg")), QByteArray("p3"));
    // A non-ASCII name survives the archive and its bytes are unchanged.
    EXPECT_EQ(testsupport::readFile(unpacked + QStringLiteral("/paizhao/A0102003/照片一.jpg")),
              testsupport::readFile(photoPath(QStringLiteral("A0102003"), QStringLiteral("照片一.jpg"))));

    // The sqlite3 shell opens it without a key.
    QProcess shell;
    // The sqlite3 shell is given the database and the .tables command with no key, so the package
    // must be a plain, unencrypted SQLite file.
    shell.start(QStringLiteral("sqlite3"), {unpacked + QStringLiteral("/outdb.dat"), QStringLiteral(".tables")});
    // Waits up to 30 seconds for the shell to finish.
    ASSERT_TRUE(shell.waitForFinished(30000));
    // .tables lays names out in columns, so its output is split on any run of whitespace.
    EXPECT_EQ(QString::fromUtf8(shell.readAllStandardOutput())
                  .split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts),
              sorted({QStringLiteral("class"), QStringLiteral("photo"), QStringLiteral("status"),
                      QStringLiteral("student"), QStringLiteral("system"), QStringLiteral("unit")}));

    QString error;
    // An empty key opens the file as a plain database.
    auto package = core::db::Database::open(unpacked + QStringLiteral("/outdb.dat"), QString(), &error);
    ASSERT_TRUE(package) << error.toStdString();
    EXPECT_EQ(columnsOf(*package, QStringLiteral("unit")),
              sorted({QStringLiteral("examunit_no"), QStringLiteral("examunit_name"),
                      QStringLiteral("examunit_computer_no")}));
    // student has 28 columns, including exmareano; the uploaded column is not carried into the
    // package.
    EXPECT_EQ(columnsOf(*package, QStringLiteral("student")).size(), 28);
    EXPECT_TRUE(columnsOf(*package, QStringLiteral("student")).contains(QStringLiteral("exmareano")));
    EXPECT_FALSE(columnsOf(*package, QStringLiteral("student")).contains(QStringLiteral("uploaded")));
    EXPECT_EQ(columnsOf(*package, QStringLiteral("photo")).size(), 11);
    EXPECT_EQ(columnsOf(*package, QStringLiteral("status")).size(), 9);
    EXPECT_EQ(columnsOf(*package, QStringLiteral("class")).size(), 7);

    const auto unit =
        package->query(QStringLiteral("SELECT examunit_no, examunit_name, examunit_computer_no FROM unit"));
    ASSERT_TRUE(unit);
    // Exactly one unit row, whose number and computer number (4401, 07) also make up the package's
    // file name, 4401-07.dat.
    ASSERT_EQ(unit->size(), 1);
    EXPECT_EQ(unit->values.first(),
              QVariantList({QStringLiteral("4401"), QStringLiteral("第一考点"), QStringLiteral("07")}));
    // Only the chosen sessions become class rows.
    EXPECT_EQ(package->scalar(QStringLiteral("SELECT group_concat(cls_no) FROM class")).toString(),
              QStringLiteral("0101,A0102003"));
    const auto students =
        package->query(QStringLiteral("SELECT stu_no, exm_no, exmareano, stu_picdir, Explain, stu_tel "
                                      "FROM student ORDER BY rowid"));
    ASSERT_TRUE(students);
    // Four students: two from each chosen session. Candidate 099900001 of session 0999 is
    // excluded.
    ASSERT_EQ(students->size(), 4);
    EXPECT_EQ(students->value(0, QStringLiteral("exm_no")).toString(), QStringLiteral("E9"));
    EXPECT_EQ(students->value(0, QStringLiteral("exmareano")).toString(), QString());
    // stu_picdir is copied as stored, spaces included, even though the file itself was found by
    // the trimmed name.
    EXPECT_EQ(students->value(2, QStringLiteral("stu_picdir")).toString(), QStringLiteral(" sub "));
    EXPECT_EQ(students->value(3, QStringLiteral("stu_no")).toString(), QStringLiteral("A01020032"));
    // Photo rows in the order they were taken, numbered by the package.
    EXPECT_EQ(package
                  ->scalar(QStringLiteral("SELECT group_concat(photo_name || '@' || photo_id || '@' || exm_no) FROM "
                                          "(SELECT * FROM photo ORDER BY photo_id)"))
                  .toString(),
              QStringLiteral("07-00000002.jpg@1@E9,07-00000001.jpg@2@E9,照片一.jpg@3@E9"));
    EXPECT_EQ(
        package->scalar(QStringLiteral("SELECT group_concat(stu_status) FROM (SELECT * FROM status ORDER BY sta_id)"))
            .toString(),
        QStringLiteral("4,2"));
    EXPECT_EQ(package->scalar(QStringLiteral("SELECT photowidth || 'x' || photoheight FROM system")).toString(),
              QStringLiteral("2250x3150"));
}

// The package's photos are found as the program tree finds them: by the
// exact name, else by a name that differs only in case.
TEST_F(ExportFixture, PackagePhotosAreFoundRegardlessOfCase)
{
    // Files on disk whose case differs from the names the cases ask for.
    testsupport::writeFile(tree.root() + QStringLiteral("/data/pic/Sub/P1.jpg"), "p1");
    testsupport::writeFile(tree.root() + QStringLiteral("/data/pic/p2.JPG"), "p2");
    testsupport::writeFile(tree.root() + QStringLiteral("/data/cardPic/11010X.jpg"), "card");
    struct Case {
        const char* what;
        QVariant folder;
        QVariant file;
        // An empty name means the finder must return false and set no name or source.
        QString name; // empty: not carried
        QString source;
    };
    // The package name keeps the folder and file spelling from the data, with the folder trimmed,
    // while source is the real file found on disk. A ".." folder is refused outright.
    const Case cases[] = {
        {"exact", QStringLiteral("Sub"), QStringLiteral("P1.jpg"), QStringLiteral("pic/Sub/P1.jpg"),
         QStringLiteral("/data/pic/Sub/P1.jpg")},
        {"folder and file in another case", QStringLiteral(" sub "), QStringLiteral("p1.JPG"),
         QStringLiteral("pic/sub/p1.JPG"), QStringLiteral("/data/pic/Sub/P1.jpg")},
        {"file in another case",
         {},
         QStringLiteral("P2.jpg"),
         QStringLiteral("pic/P2.jpg"),
         QStringLiteral("/data/pic/p2.JPG")},
        {"missing", {}, QStringLiteral("p3.jpg"), {}, {}},
        {"unsafe", QStringLiteral(".."), QStringLiteral("p2.JPG"), {}, {}},
    };
    exchange::PackagePhotoFinder finder(tree);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QString name;
        QString source;
        // The return value must be true exactly when a package name is expected.
        EXPECT_EQ(finder.registrationPhoto(c.folder, c.file, &name, &source), !c.name.isEmpty());
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(source, c.source.isEmpty() ? QString() : tree.root() + c.source);
    }
    QString name;
    QString source;
    // The card id is matched to 11010X.jpg regardless of case, but the package name uses the id as
    // given, under lower-case cardpic.
    ASSERT_TRUE(finder.cardPhoto(QStringLiteral("11010x"), &name, &source));
    EXPECT_EQ(name, QStringLiteral("cardpic/11010x.jpg"));
    EXPECT_EQ(source, tree.root() + QStringLiteral("/data/cardPic/11010X.jpg"));
    // No card file exists for this id, so the lookup fails.
    EXPECT_FALSE(finder.cardPhoto(QStringLiteral("110102"), &name, &source));
}

TEST_F(PackageContent, OlderTemplateWithoutTheLaterColumnsGivesTheSamePackage)
{
    // A template made before the six later columns.
    const QString templateFile = tree.root() + QStringLiteral("/data/outdb.dat");
    {
        QString error;
        auto old = core::db::Database::open(templateFile, QString(), &error);
        ASSERT_TRUE(old) << error.toStdString();
        const QSet<QString> late = {QStringLiteral("Exm_Subject"), QStringLiteral("PhotoMark"),
                                    QStringLiteral("Test_Room"),   QStringLiteral("Explain"),
                                    QStringLiteral("Similarity"),  QStringLiteral("Mark_Similarity")};
        for (const QString& name : {QStringLiteral("student"), QStringLiteral("photo")}) {
            // Starts from the current schema definition of the table and recreates it without the
            // six later columns.
            core::schema::Table table = *core::schema::findTable(name);
            table.columns.removeIf([&](const core::schema::Column& c) { return late.contains(c.name); });
            // The table is dropped first because createTableStatement then creates it again in its
            // reduced form.
            ASSERT_TRUE(old->exec(QStringLiteral("DROP TABLE ") + name));
            ASSERT_TRUE(old->exec(core::schema::createTableStatement(table, true))) << old->lastError().toStdString();
        }
    }
    ASSERT_TRUE(exportSessions({QStringLiteral("0101")}));
    QString error;
    auto package = core::db::Database::open(unpack(packageFile()) + QStringLiteral("/outdb.dat"), QString(), &error);
    ASSERT_TRUE(package);
    // The export still yields the full 28 student and 11 photo columns, so it adds any that the
    // template lacks.
    EXPECT_EQ(columnsOf(*package, QStringLiteral("student")).size(), 28);
    EXPECT_EQ(columnsOf(*package, QStringLiteral("photo")).size(), 11);
    // Both photos of session 0101 carry their Similarity and Mark_Similarity values into the added
    // columns.
    EXPECT_EQ(
        package->scalar(QStringLiteral("SELECT group_concat(Similarity || Mark_Similarity) FROM photo")).toString(),
        QStringLiteral("77m,77m"));
    EXPECT_EQ(package->scalar(QStringLiteral("SELECT Explain || PhotoMark FROM student LIMIT 1")).toString(),
              QStringLiteral("说明123"));
}

// Both chosen sessions lose their photo folders; each gets its own refusal box before the final
// box saying the export did not finish.
TEST_F(PackageContent, MissingSessionFolderShowsOneBoxPerSessionAndPublishesNothing)
{
    // An earlier package that must survive the failed run byte for byte.
    testsupport::writeFile(packageFile(), "earlier package");
    QDir(tree.root() + QStringLiteral("/data/paizhao/0101")).removeRecursively();
    QDir(tree.root() + QStringLiteral("/data/paizhao/A0102003")).removeRecursively();
    EXPECT_FALSE(exportSessions({QStringLiteral("0101"), QStringLiteral("A0102003")}));
    EXPECT_EQ(runBoxTexts(),
              QStringList({QStringLiteral("您确定要生成所选场次的考生数据吗？"),
                           QStringLiteral("找不到本场拍照文件夹0101，不能继续！"),
                           QStringLiteral("找不到本场拍照文件夹A0102003，不能继续！"),
                           QStringLiteral("上报数据生成未完成！")}));
    EXPECT_EQ(tree_of(tree.root() + QStringLiteral("/output")), QStringList{QStringLiteral("4401-07.dat")});
    EXPECT_EQ(testsupport::readFile(packageFile()), QByteArray("earlier package"));
    // Nothing is opened, and the busy prompt still ends closed.
    EXPECT_TRUE(view.opened.isEmpty());
    EXPECT_EQ(view.busy.last(), QStringLiteral("closed"));
}

// For its lifetime the thread checks file permissions as an operator's
// account does: root gives up the capability that overrides them.
class PermissionsApply {
public:
    // Does nothing unless the effective uid is 0 and capget succeeds. Other accounts are already
    // subject to file permissions.
    PermissionsApply()
    {
        if (::geteuid() != 0 || ::syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        // Version 3 capability sets span two data words, so both are copied. CAP_DAC_OVERRIDE has
        // a bit index below 32, so it lives in word 0.
        __user_cap_data_struct reduced[2] = {m_saved[0], m_saved[1]};
        reduced[0].effective &= ~(1u << CAP_DAC_OVERRIDE);
        // m_dropped records whether capset succeeded, so the destructor restores the saved set
        // only when something was actually changed.
        m_dropped = ::syscall(SYS_capset, &m_header, reduced) == 0;
    }
    ~PermissionsApply()
    {
        if (m_dropped)
            ::syscall(SYS_capset, &m_header, m_saved);
    }
    // Copying is deleted so the saved set is restored exactly once.
    PermissionsApply(const PermissionsApply&) = delete;
    PermissionsApply& operator=(const PermissionsApply&) = delete;

private:
    // pid 0 in the header means the calling thread.
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2]{};
    bool m_dropped = false;
};

// Each way the archive cannot be written names its reason first, with the
// library's text in brackets, in the step's one box; the earlier package
// stays.
TEST_F(PackageContent, FailingArchiveStepLeavesTheEarlierPackage)
{
    // The output folder's permissions are changed by one case and restored after each run.
    const QString output = tree.root() + QStringLiteral("/output");
    // The .part path next to the package file is the one the first two cases block.
    const QString partial = packageFile() + QStringLiteral(".part");
    struct Case {
        QString what;
        std::function<void()> arrange;
        QString reason;
    };
    // A folder at the .part path makes opening it fail. A link to /dev/full makes writes fail with
    // a full disk. An output folder without write permission makes creating files there fail.
    const QList<Case> cases = {
        {QStringLiteral("a folder in the way"), [&] { ASSERT_TRUE(QDir().mkpath(partial)); },
         QStringLiteral("无法写入压缩包（Failed to open")},
        {QStringLiteral("a full disk"), [&] { ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), partial)); },
         QStringLiteral("磁盘已满（")},
        {QStringLiteral("a folder without write permission"),
         [&] { ASSERT_TRUE(QFile::setPermissions(output, QFile::ReadOwner | QFile::ExeOwner)); },
         QStringLiteral("没有权限（Failed to open")},
    };
    for (const Case& c : cases) {
        // The earlier package is rewritten each round, so every case checks it separately.
        testsupport::writeFile(packageFile(), "earlier package");
        c.arrange();
        // Boxes are cleared so runBoxTexts sees only this round's run.
        view.boxes.clear();
        bool exported = true;
        {
            // The capability is dropped only for the export itself, so the cleanup after it runs
            // with the thread's normal rights.
            const PermissionsApply permissions;
            exported = exportSessions({QStringLiteral("0101")});
        }
        // Write permission is restored and both the folder and link forms of .part are removed
        // before checking, so the next case and teardown start clean.
        QFile::setPermissions(output, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QDir(partial).removeRecursively();
        QFile::remove(partial);
        EXPECT_FALSE(exported) << c.what.toStdString();
        const QStringList texts = runBoxTexts();
        // Three boxes: the confirmation, the archive failure, then the box saying the export did
        // not finish.
        ASSERT_EQ(texts.size(), 3) << texts.join(u'|').toStdString();
        EXPECT_TRUE(texts.at(1).startsWith(QStringLiteral("压缩包生成失败！") + c.reason)) << texts.at(1).toStdString();
        // The message must end with the bracket that closes the library's text.
        EXPECT_TRUE(texts.at(1).endsWith(QStringLiteral("）"))) << texts.at(1).toStdString();
        EXPECT_EQ(texts.at(2), QStringLiteral("上报数据生成未完成！"));
        EXPECT_EQ(testsupport::readFile(packageFile()), QByteArray("earlier package")) << c.what.toStdString();
        EXPECT_TRUE(QDir(tree.root() + QStringLiteral("/tmp")).entryList(QDir::Files).isEmpty());
    }
}

TEST_F(PackageContent, FillFailureIsReportedAndOutputStaysUnchanged)
{
    // A damaged template: its student table lacks the package's columns.
    {
        QString error;
        auto broken = core::db::Database::open(tree.root() + QStringLiteral("/data/outdb.dat"), QString(), &error);
        ASSERT_TRUE(broken);
        ASSERT_TRUE(broken->exec(QStringLiteral("DROP TABLE student")));
        ASSERT_TRUE(broken->exec(QStringLiteral("CREATE TABLE student(stu_no TEXT)")));
    }
    testsupport::writeFile(packageFile(), "earlier package");
    EXPECT_FALSE(exportSessions({QStringLiteral("0101")}));
    const QStringList texts = runBoxTexts();
    ASSERT_EQ(texts.size(), 3);
    EXPECT_TRUE(texts.at(1).startsWith(QStringLiteral("数据生成错误！"))) << texts.at(1).toStdString();
    // The error must name stu_sno, a column the package fills but the damaged table lacks.
    EXPECT_TRUE(texts.at(1).contains(QStringLiteral("stu_sno"))) << texts.at(1).toStdString();
    EXPECT_EQ(texts.at(2), QStringLiteral("上报数据生成未完成！"));
    // Progress still reads 4 when the fill fails.
    EXPECT_EQ(view.progress, 4);
    // The output folder keeps only the earlier package, with its bytes unchanged.
    EXPECT_EQ(tree_of(tree.root() + QStringLiteral("/output")), QStringList{QStringLiteral("4401-07.dat")});
    EXPECT_EQ(testsupport::readFile(packageFile()), QByteArray("earlier package"));
}

TEST_F(PackageContent, UnsafeNamesAreRefusedAndNothingIsWrittenOutside)
{
    struct Case {
        const char* sql;
        const char* session;
        const char* box;
    };
    // The two unit values go into the package file name, so a path separator in either is refused.
    // A session number with ../ reaches the photo folder lookup, which fails to find it.
    const Case cases[] = {
        {"UPDATE unit SET examunit_no='../evil'", "0101",
         "数据生成错误！考点代码或考试机号不能用作文件名：../evil-07.dat"},
        {"UPDATE unit SET examunit_computer_no='/x'", "0101",
         "数据生成错误！考点代码或考试机号不能用作文件名：4401-/x.dat"},
        {"UPDATE class SET cls_no='../evil' WHERE cls_no='0101'", "../evil", "找不到本场拍照文件夹../evil，不能继续！"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        // The savepoint lets each case's changes be rolled back, so the next case starts from the
        // unaltered data.
        ASSERT_TRUE(db().exec(QStringLiteral("SAVEPOINT unsafe")));
        exec(QString::fromUtf8(c.sql));
        // The session's students move with it, so the renamed session still has candidates. For
        // the unit cases this rewrites 0101 with the same value.
        exec(QStringLiteral("UPDATE student SET cls_no=? WHERE cls_no='0101'"), {QString::fromUtf8(c.session)});
        view.boxes.clear();
        EXPECT_FALSE(exportSessions({QString::fromUtf8(c.session)}));
        EXPECT_TRUE(runBoxTexts().contains(QString::fromUtf8(c.box))) << runBoxTexts().join(u'|').toStdString();
        // The temporary directory must still hold only the program folder, so nothing was written
        // beside the program tree.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                  QStringList({QStringLiteral("program")}));
        EXPECT_TRUE(QDir(tree.root() + QStringLiteral("/output")).entryList(QDir::Files).isEmpty());
        ASSERT_TRUE(db().exec(QStringLiteral("ROLLBACK TO unsafe")));
        ASSERT_TRUE(db().exec(QStringLiteral("RELEASE unsafe")));
    }
}

TEST_F(PackageContent, NoSelectionRefusalAndAnotherLongRunStopBeforeAnythingIsTouched)
{
    // An empty selection is refused with a single box.
    EXPECT_FALSE(exchange::ExportRun(*context, view).run({}));
    EXPECT_EQ(runBoxTexts(), QStringList{QStringLiteral("请选择要生成的场次")});
    view.boxes.clear();
    {
        // While this BusyRun is alive another long run is in progress, so the export refuses with
        // one box. The block ends it before the next step.
        core::BusyRun merge(QStringLiteral("数据合并"));
        EXPECT_FALSE(exchange::ExportRun(*context, view).run({QStringLiteral("0101")}));
    }
    EXPECT_EQ(runBoxTexts(), QStringList{QStringLiteral("正在进行数据合并，请等待其结束后再试。")});
    view.boxes.clear();
    // The queued false declines the confirmation. No busy prompt appears, and tmp and output stay
    // empty.
    view.answers.append(false);
    EXPECT_FALSE(exchange::ExportRun(*context, view).run({QStringLiteral("0101")}));
    EXPECT_TRUE(view.busy.isEmpty());
    EXPECT_EQ(tree_of(tree.root() + QStringLiteral("/tmp")), QStringList());
    EXPECT_EQ(tree_of(tree.root() + QStringLiteral("/output")), QStringList());
}

// The stamp check's lines, one candidate per case: the same whether the
// photos are checked on their own or from the bytes the archive reads.
TEST_F(ExportFixture, StampCheckWritesOneLinePerChangedRow)
{
    addSession(QStringLiteral("01"));
    // Each name is both a candidate number and that candidate's photo file name, giving one
    // candidate per case.
    const QStringList cases = {QStringLiteral("intact"),   QStringLiteral("deleted"),   QStringLiteral("replaced"),
                               QStringLiteral("edited"),   QStringLiteral("nullstamp"), QStringLiteral("emptystamp"),
                               QStringLiteral("badstamp1")};
    for (const QString& stuNo : cases) {
        addCandidate(stuNo, QStringLiteral("01"));
        addPhoto(stuNo, QStringLiteral("01"), stuNo + QStringLiteral(".jpg"));
        addLogRow(stuNo, 4);
    }
    // The photo file of one candidate is removed and another's is overwritten; the database rows
    // stay as they were.
    QFile::remove(photoPath(QStringLiteral("01"), QStringLiteral("deleted.jpg")));
    testsupport::writeFile(photoPath(QStringLiteral("01"), QStringLiteral("replaced.jpg")), "another picture");
    exec(QStringLiteral("UPDATE status SET stu_status=2 WHERE stu_no='edited'"));
    // NULL stamps on both the photo and status rows produce no line, whereas an empty photo stamp
    // counts as a changed photo.
    exec(QStringLiteral("UPDATE photo SET stamp2=NULL WHERE stu_no='nullstamp'"));
    exec(QStringLiteral("UPDATE status SET stamp2=NULL WHERE stu_no='nullstamp'"));
    exec(QStringLiteral("UPDATE photo SET stamp2='' WHERE stu_no='emptystamp'"));
    exec(QStringLiteral("UPDATE status SET stamp1='abc' WHERE stu_no='badstamp1'"));
    // Photo findings come first, then status findings, each in the order the candidates were
    // added.
    const QStringList warnings = {
        QStringLiteral("找不到考生deleted的拍照照片"), QStringLiteral("考生replaced的拍照照片已发生变化"),
        QStringLiteral("考生emptystamp的拍照照片已发生变化"), QStringLiteral("考生edited身份认证状态发生变化"),
        QStringLiteral("考生badstamp1身份认证状态发生变化")};

    {
        SCOPED_TRACE("the check alone");
        exchange::ExportRun run(*context, view);
        run.setSessions({QStringLiteral("01")});
        // checkStamps succeeds despite its findings, reportStampFindings writes them only to the
        // log, and no box is shown.
        EXPECT_TRUE(run.checkStamps());
        run.reportStampFindings();
        EXPECT_EQ(view.log, warnings);
        EXPECT_TRUE(runBoxTexts().isEmpty());
    }
    {
        SCOPED_TRACE("the whole export");
        view.log.clear();
        ASSERT_TRUE(exportSessions({QStringLiteral("01")})) << runBoxTexts().join(u'|').toStdString();
        // The full export logs the same lines followed by the published-package line, and it still
        // succeeds.
        EXPECT_EQ(view.log, warnings + QStringList{exchange::ExportRun::publishedText(packageFile())});
    }
}

TEST_F(PackageContent, WindowListsPhotographedSessionsAndExportsTheSelection)
{
    QStringList opened;
    bool opens = true;
    // The opener is replaced for this test: it records each path and returns opens, so the test
    // can play a desktop with or without a file manager.
    exchange::FrmOutput::setFolderOpener([&](const QString& path) {
        opened.append(path);
        return opens;
    });
    exchange::FrmOutput form(*context);
    auto* list = form.findChild<QListWidget*>(QStringLiteral("lstClass"));
    auto* button = form.findChild<QPushButton*>(QStringLiteral("cmdoutput"));
    auto* log = form.findChild<QPlainTextEdit*>(QStringLiteral("txtInfo"));
    ASSERT_TRUE(list && button && log);
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items.append(list->item(i)->text());
    // Every session that has a photo is listed, 0999 included; the selection decides what gets
    // exported.
    EXPECT_EQ(items,
              QStringList({QStringLiteral("第0101场"), QStringLiteral("第A0102003场"), QStringLiteral("第0999场")}));
    EXPECT_TRUE(button->isEnabled());

    button->click();
    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("请选择要生成的场次")});
    // Shown boxes are cleared so the next checks see only the export's boxes.
    MessageBox::clearShown();

    list->item(0)->setSelected(true);
    // The queued Yes answers the export's confirmation box.
    MessageBox::queueAnswer(MessageBox::Yes);
    button->click();
    EXPECT_EQ(boxTexts().last(), QStringLiteral("数据上报生成成功！"));
    EXPECT_EQ(opened, QStringList{tree.root() + QStringLiteral("/output")});
    EXPECT_TRUE(QFileInfo::exists(packageFile()));
    EXPECT_TRUE(log->toPlainText().contains(packageFile())) << log->toPlainText().toStdString();
    EXPECT_TRUE(button->isEnabled());
    // The export has ended its busy run by the time click returns.
    EXPECT_FALSE(core::BusyRun::running());

    // A desktop without a file manager: the operator is told where to look.
    MessageBox::clearShown();
    opens = false;
    MessageBox::queueAnswer(MessageBox::Yes);
    button->click();
    const auto shown = MessageBox::shown();
    // The confirmation, the success box and a warning that gives the output folder's path.
    ASSERT_EQ(shown.size(), 3);
    EXPECT_EQ(shown.at(1).text, QStringLiteral("数据上报生成成功！"));
    EXPECT_EQ(shown.at(2).icon, MessageBox::Icon::Warning);
    EXPECT_TRUE(shown.at(2).text.contains(tree.root() + QStringLiteral("/output"))) << shown.at(2).text.toStdString();
    // Each of the two exports logs the package path once.
    EXPECT_EQ(log->toPlainText().count(packageFile()), 2);
    // The opener is reset because the lambda refers to this test's locals.
    exchange::FrmOutput::setFolderOpener({});
}

TEST_F(PackageContent, WindowWorksFromTheKeyboard)
{
    exchange::FrmOutput::setFolderOpener([](const QString&) { return true; });
    exchange::FrmOutput form(*context);
    form.show();
    QApplication::setActiveWindow(&form);
    auto* list = form.findChild<QListWidget*>(QStringLiteral("lstClass"));
    ASSERT_TRUE(list);
    // The session list takes focus when the window opens.
    EXPECT_EQ(form.focusWidget(), list);
    // Space selects the current session, Enter exports it.
    QTest::keyClick(list, Qt::Key_Space);
    ASSERT_TRUE(list->item(0)->isSelected());
    MessageBox::queueAnswer(MessageBox::Yes);
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(boxTexts().last(), QStringLiteral("数据上报生成成功！"));
    EXPECT_TRUE(QFileInfo::exists(packageFile()));
    // The opener is reset so later tests are not affected.
    exchange::FrmOutput::setFolderOpener({});
}

TEST_F(ExportFixture, WindowWithoutPhotographedSessionsDisablesExport)
{
    addSession(QStringLiteral("01"));
    // The only candidate has no photo, so no session is listed.
    addCandidate(QStringLiteral("x1"), QStringLiteral("01"));
    exchange::FrmOutput form(*context);
    EXPECT_EQ(form.findChild<QListWidget*>(QStringLiteral("lstClass"))->count(), 0);
    EXPECT_FALSE(form.findChild<QPushButton*>(QStringLiteral("cmdoutput"))->isEnabled());
    // With export disabled, focus goes to Command1 instead of the list.
    EXPECT_EQ(form.focusWidget(), form.findChild<QPushButton*>(QStringLiteral("Command1")));
}

TEST_F(ExportFixture, WindowOpensByItsNameAndShowsADatabaseFailureInABox)
{
    exchange::registerExchangeWindows(context->windows);
    // Renaming photo makes the window's database reads fail when it opens.
    exec(QStringLiteral("ALTER TABLE photo RENAME TO photo_moved"));
    QWidget* window = context->windows.open(core::WindowName::Output);
    // The window is still created by its name despite the failure.
    ASSERT_TRUE(qobject_cast<exchange::FrmOutput*>(window));
    const auto shown = MessageBox::shown();
    // The failure is shown in exactly one critical box that names the photo table.
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.first().icon, MessageBox::Icon::Critical);
    EXPECT_TRUE(shown.first().text.contains(QStringLiteral("photo"))) << shown.first().text.toStdString();
    // Export stays disabled, while Command1 stays usable.
    EXPECT_FALSE(window->findChild<QPushButton*>(QStringLiteral("cmdoutput"))->isEnabled());
    EXPECT_TRUE(window->findChild<QPushButton*>(QStringLiteral("Command1"))->isEnabled());
    // The window frame must fit within 1024 by 768.
    EXPECT_LE(window->frameGeometry().width(), 1024);
    EXPECT_LE(window->frameGeometry().height(), 768);
    window->close();
}

} // namespace
