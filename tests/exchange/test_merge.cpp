#include "exchange/ExportFixture.h"

#include "core/shell/BusyRun.h"
#include "core/shell/WindowNames.h"
#include "exchange/MergeRun.h"
#include "exchange/PackageColumns.h"
#include "exchange/ui/Frmsjhb.h"

#include <QCheckBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>

namespace {

using core::MessageBox;

class RecordingMergeView : public exchange::MergeView {
public:
    QWidget* dialogParent() override { return nullptr; }
    void showBusy() override { busy.append(QStringLiteral("shown")); }
    void closeBusy() override { busy.append(QStringLiteral("closed")); }
    QStringList busy;
};

// An extra entry of a rebuilt package: a file, or a symbolic link.
struct ExtraEntry {
    QString name;
    QByteArray data;
    bool link = false;
};

// Computer A (the fixture's program folder) exports two sessions of
// different code lengths with every kind of photo; computer B, with a site of
// its own and an unrelated session, merges the package.
class MergeFixture : public ExportFixture {
protected:
    void SetUp() override
    {
        ExportFixture::SetUp();
        addSession(QStringLiteral("0101"));
        addSession(QStringLiteral("A0102003"));
        addCandidate(QStringLiteral("010100001"), QStringLiteral("0101"), QStringLiteral("p1.jpg"), {},
                     QStringLiteral("110101200001011234"));
        addCandidate(QStringLiteral("010100002"), QStringLiteral("0101"), QStringLiteral("p2.jpg"),
                     QStringLiteral("   "), {}, 2);
        addCandidate(QStringLiteral("A01020031"), QStringLiteral("A0102003"), QStringLiteral("p3.jpg"),
                     QStringLiteral(" sub "), {}, 3);
        addCandidate(QStringLiteral("A01020032"), QStringLiteral("A0102003"), QStringLiteral("gone.jpg"), {}, {}, 1);
        testsupport::writeFile(tree.root() + QStringLiteral("/data/pic/p1.jpg"), "p1");
        testsupport::writeFile(tree.root() + QStringLiteral("/data/pic/p2.jpg"), "p2");
        testsupport::writeFile(tree.root() + QStringLiteral("/data/pic/sub/p3.jpg"), "p3");
        testsupport::writeFile(tree.root() + QStringLiteral("/data/cardPic/110101200001011234.jpg"), "card");
        addPhoto(QStringLiteral("010100001"), QStringLiteral("0101"), QStringLiteral("07-00000002.jpg"));
        addPhoto(QStringLiteral("010100001"), QStringLiteral("0101"), QStringLiteral("07-00000001.jpg"));
        addPhoto(QStringLiteral("010100002"), QStringLiteral("0101"), QStringLiteral("07-00000003.jpg"));
        addPhoto(QStringLiteral("A01020031"), QStringLiteral("A0102003"), QStringLiteral("照片一.jpg"));
        addLogRow(QStringLiteral("010100001"), 4);
        addLogRow(QStringLiteral("010100001"), 2);
        addLogRow(QStringLiteral("A01020031"), 3);
        ASSERT_TRUE(exportSessions({QStringLiteral("0101"), QStringLiteral("A0102003")}))
            << boxTexts().join(u'|').toStdString();
        MessageBox::clearShown();

        contextB = testsupport::openDeliveredProgramFolder(treeB);
        ASSERT_TRUE(contextB);
        execB(QStringLiteral(
            "INSERT INTO unit(examunit_no, examunit_name, examunit_computer_no) VALUES('4401','第一考点','01')"));
        execB(QStringLiteral("INSERT INTO class(cls_no, cls_name) VALUES('0555','本机场次')"));
        execB(QStringLiteral("INSERT INTO student(stu_no, cls_no, stu_name, stu_pic) VALUES('055500001','0555','李四',"
                             "'b1.jpg')"));
        execB(QStringLiteral("INSERT INTO photo(stu_no, photo_time, photo_name) VALUES('055500001','t','01-1.jpg')"));
        execB(QStringLiteral("INSERT INTO status(stu_no, stu_status, sta_modi_time) VALUES('055500001',4,'t')"));
        testsupport::writeFile(treeB.root() + QStringLiteral("/data/pic/b1.jpg"), "b1");
    }

    core::db::Database& dbB() { return *contextB->database; }

    void execB(const QString& sql, const QVariantList& params = {})
    {
        ASSERT_TRUE(dbB().exec(sql, params)) << dbB().lastError().toStdString();
    }

    bool merge(const QString& package, bool overwrite, const QList<MessageBox::Button>& answers,
               const platform::archive::ExtractLimits& limits = {})
    {
        MessageBox::clearShown();
        for (const auto answer : answers)
            MessageBox::queueAnswer(answer);
        exchange::MergeRun run(*contextB, mergeView);
        run.setExtractLimits(limits);
        const bool done = run.run(package, overwrite);
        skipped = run.skipped();
        return done;
    }

    // Rows of a table as sorted text lines, for comparing as multisets.
    static QStringList rowsOf(core::db::Database& db, const QString& sql)
    {
        QStringList lines;
        const auto rows = db.query(sql);
        EXPECT_TRUE(rows) << db.lastError().toStdString();
        for (const QVariantList& row : rows.value_or(core::db::Rows{}).values) {
            QStringList cells;
            for (const QVariant& cell : row)
                cells.append(cell.isNull() ? QStringLiteral("<null>") : cell.toString());
            lines.append(cells.join(u'|'));
        }
        lines.sort();
        return lines;
    }

    QStringList candidateRows(core::db::Database& db, const QString& table, const QStringList& columns)
    {
        return rowsOf(db,
                      QStringLiteral("SELECT %1 FROM [%2] WHERE stu_no IN ('010100001','010100002','A01020031',"
                                     "'A01020032')")
                          .arg(exchange::columnList(columns), table));
    }

    QStringList ownRowsOfB()
    {
        QStringList rows;
        for (const QString& table : {QStringLiteral("student"), QStringLiteral("photo"), QStringLiteral("status")})
            rows += rowsOf(dbB(), QStringLiteral("SELECT * FROM [%1] WHERE stu_no='055500001'").arg(table));
        rows += rowsOf(dbB(), QStringLiteral("SELECT * FROM unit"));
        return rows;
    }

    QByteArray databaseBytesOfB() const { return testsupport::readFile(treeB.databaseFile()); }

    // The package unpacked, changed by edit, and zipped again with extra entries.
    QString rebuiltPackage(const std::function<void(const QString& folder)>& edit, const QList<ExtraEntry>& extra = {})
    {
        const QString folder = unpack(packageFile());
        if (edit)
            edit(folder);
        QJsonArray entries;
        for (const ExtraEntry& entry : extra)
            entries.append(QJsonObject{{QStringLiteral("name"), entry.name},
                                       {QStringLiteral("data"), QString::fromUtf8(entry.data)},
                                       {QStringLiteral("link"), entry.link}});
        const QString out = dir.path() + QStringLiteral("/rebuilt-%1.dat").arg(++rebuilt);
        QProcess python;
        python.start(QStringLiteral("python3"),
                     {QStringLiteral("-c"), QStringLiteral(R"(
import sys, os, json, zipfile
src, out, extra = sys.argv[1], sys.argv[2], json.loads(sys.argv[3])
with zipfile.ZipFile(out, 'w') as z:
    for root, dirs, files in os.walk(src):
        for d in dirs:
            p = os.path.join(root, d)
            z.write(p, os.path.relpath(p, src))
        for f in files:
            p = os.path.join(root, f)
            z.write(p, os.path.relpath(p, src))
    for e in extra:
        info = zipfile.ZipInfo(e['name'])
        if e['link']:
            info.create_system = 3
            info.external_attr = 0o120777 << 16
        z.writestr(info, e['data'])
)"),
                      folder, out, QString::fromUtf8(QJsonDocument(entries).toJson(QJsonDocument::Compact))});
        EXPECT_TRUE(python.waitForFinished(60000));
        EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
        return out;
    }

    QString bPath(const QString& relative) const { return treeB.root() + u'/' + relative; }

    core::ProgramTree treeB{dir.path() + QStringLiteral("/b/program")};
    std::unique_ptr<core::AppContext> contextB;
    RecordingMergeView mergeView;
    QStringList skipped;
    int rebuilt = 0;
};

const QStringList kCarriedFiles = {
    QStringLiteral("data/pic/p1.jpg"),
    QStringLiteral("data/pic/p2.jpg"),
    QStringLiteral("data/pic/sub/p3.jpg"),
    QStringLiteral("data/cardPic/110101200001011234.jpg"),
    QStringLiteral("data/paizhao/0101/07-00000001.jpg"),
    QStringLiteral("data/paizhao/0101/07-00000002.jpg"),
    QStringLiteral("data/paizhao/0101/07-00000003.jpg"),
    QStringLiteral("data/paizhao/A0102003/照片一.jpg"),
};

TEST_F(MergeFixture, RoundTripTakesOverEverythingAndAgainAddsNothing)
{
    const QStringList ownBefore = ownRowsOfB();
    ASSERT_TRUE(merge(packageFile(), false, {MessageBox::Yes})) << boxTexts().join(u'|').toStdString();
    EXPECT_EQ(
        boxTexts(),
        QStringList({QStringLiteral("您确定要导入考生数据包吗？"), QStringLiteral("考生数据导入完毕！共导入4人。")}));
    EXPECT_EQ(mergeView.busy, QStringList({QStringLiteral("shown"), QStringLiteral("closed")}));
    EXPECT_TRUE(skipped.isEmpty()) << skipped.join(u'|').toStdString();

    EXPECT_EQ(rowsOf(dbB(),
                     QStringLiteral("SELECT examunit_no, examunit_name, examunit_computer_no FROM unit "
                                    "WHERE examunit_computer_no='07'")),
              QStringList{QStringLiteral("4401|第一考点|07")});
    EXPECT_EQ(rowsOf(dbB(), QStringLiteral("SELECT cls_no, cls_name FROM class WHERE cls_no<>'0555'")),
              QStringList({QStringLiteral("0101|场次0101"), QStringLiteral("A0102003|场次A0102003")}));
    EXPECT_EQ(candidateRows(dbB(), QStringLiteral("student"), exchange::kPackageStudentColumns),
              candidateRows(db(), QStringLiteral("student"), exchange::kPackageStudentColumns));
    EXPECT_EQ(candidateRows(dbB(), QStringLiteral("photo"), exchange::kPackagePhotoColumns),
              candidateRows(db(), QStringLiteral("photo"), exchange::kPackagePhotoColumns));
    EXPECT_EQ(candidateRows(dbB(), QStringLiteral("status"), exchange::kPackageStatusColumns),
              candidateRows(db(), QStringLiteral("status"), exchange::kPackageStatusColumns));
    const QString latest =
        QStringLiteral("SELECT stu_no, photo_name FROM photo WHERE photo_id IN (SELECT max(photo_id) FROM photo "
                       "GROUP BY stu_no)");
    EXPECT_EQ(rowsOf(dbB(), latest + QStringLiteral(" AND stu_no<>'055500001'")), rowsOf(db(), latest));
    for (const QString& file : kCarriedFiles)
        EXPECT_EQ(testsupport::readFile(bPath(file)), testsupport::readFile(tree.root() + u'/' + file))
            << file.toStdString();
    EXPECT_EQ(ownRowsOfB().mid(0, ownBefore.size() - 1), ownBefore.mid(0, ownBefore.size() - 1));
    EXPECT_TRUE(QDir(treeB.tmpDir()).entryList(QDir::Files).isEmpty());

    // Again: the site and the sessions are known; nothing is added.
    const QStringList afterFirst = rowsOf(dbB(), QStringLiteral("SELECT * FROM photo"))
        + rowsOf(dbB(), QStringLiteral("SELECT * FROM status"))
        + rowsOf(dbB(), QStringLiteral("SELECT * FROM student"));
    ASSERT_TRUE(merge(packageFile(), false, {MessageBox::Yes, MessageBox::Yes, MessageBox::No, MessageBox::No}));
    EXPECT_EQ(boxTexts(),
              QStringList({QStringLiteral("您确定要导入考生数据包吗？"),
                           QStringLiteral("4401号考点的数据已经存在,是否继续导入?"),
                           QStringLiteral("0101号场次已经存在,是否继续导入？"),
                           QStringLiteral("A0102003号场次已经存在,是否继续导入？"),
                           QStringLiteral("考生数据导入完毕！共导入0人。")}));
    EXPECT_EQ(MessageBox::shown().at(1).title, QStringLiteral("Canddatora"));
    EXPECT_EQ(rowsOf(dbB(), QStringLiteral("SELECT * FROM photo"))
                  + rowsOf(dbB(), QStringLiteral("SELECT * FROM status"))
                  + rowsOf(dbB(), QStringLiteral("SELECT * FROM student")),
              afterFirst);

    // Stamps still hold on B: its own export of the merged sessions warns of nothing.
    MessageBox::queueAnswer(MessageBox::Yes);
    RecordingView viewB;
    ASSERT_TRUE(exchange::ExportRun(*contextB, viewB).run({QStringLiteral("0101"), QStringLiteral("A0102003")}))
        << boxTexts().join(u'|').toStdString();
    EXPECT_TRUE(viewB.log.filter(QStringLiteral("考生")).isEmpty()) << viewB.log.join(u'|').toStdString();
}

TEST_F(MergeFixture, RefusalsAndFailuresLeaveTheMainDatabaseAsItWas)
{
    ASSERT_TRUE(merge(packageFile(), false, {MessageBox::Yes}));
    const QByteArray before = databaseBytesOfB();
    testsupport::writeFile(dir.path() + QStringLiteral("/text.dat"), "no archive at all");
    const QString withoutPaizhao =
        rebuiltPackage([](const QString& folder) { QDir(folder + QStringLiteral("/paizhao")).removeRecursively(); });
    const QString brokenTable = rebuiltPackage([](const QString& folder) {
        QString error;
        auto package = core::db::Database::open(folder + QStringLiteral("/outdb.dat"), QString(), &error);
        ASSERT_TRUE(package);
        ASSERT_TRUE(package->exec(QStringLiteral("DROP TABLE status")));
        ASSERT_TRUE(package->exec(QStringLiteral("CREATE TABLE status(sta_id INTEGER PRIMARY KEY, stu_no TEXT)")));
    });
    const QString notSqlite = rebuiltPackage(
        [](const QString& folder) { testsupport::writeFile(folder + QStringLiteral("/outdb.dat"), "no database"); });
    struct Case {
        QString package;
        QList<MessageBox::Button> answers;
        QString lastBox;
    };
    const QList<Case> cases = {
        {dir.path() + QStringLiteral("/text.dat"), {MessageBox::Yes}, QStringLiteral("找不到考生数据库！")},
        {notSqlite, {MessageBox::Yes}, QStringLiteral("找不到考生数据库！")},
        {withoutPaizhao, {MessageBox::Yes}, QStringLiteral("找不到考生照片文件夹！")},
        {dir.path() + QStringLiteral("/none.dat"),
         {MessageBox::Yes},
         QStringLiteral("找不到考生数据包，请检查指定路径是否正确")},
        {packageFile(), {MessageBox::No}, QStringLiteral("您确定要导入考生数据包吗？")},
        {packageFile(), {MessageBox::Yes, MessageBox::No}, QStringLiteral("4401号考点的数据已经存在,是否继续导入?")},
        // The sessions are cleared, then the log table fails: all rolled back.
        {brokenTable,
         {MessageBox::Yes, MessageBox::Yes, MessageBox::Yes, MessageBox::Yes},
         QStringLiteral("数据导入错误！")},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(merge(c.package, true, c.answers)) << c.lastBox.toStdString();
        ASSERT_FALSE(boxTexts().isEmpty());
        EXPECT_TRUE(boxTexts().last().startsWith(c.lastBox)) << boxTexts().join(u'|').toStdString();
        EXPECT_EQ(databaseBytesOfB(), before) << c.lastBox.toStdString();
    }

    // Another long run holds the claim: the merge does not start.
    core::BusyRun other(QStringLiteral("数据导出"));
    ASSERT_TRUE(other.claimed());
    EXPECT_FALSE(merge(packageFile(), true, {MessageBox::Yes}));
    EXPECT_EQ(boxTexts(), QStringList{core::BusyRun::refusalText()});
    EXPECT_EQ(databaseBytesOfB(), before);
}

TEST_F(MergeFixture, HostileEntriesRefuseThePackageAndWriteNothingOutside)
{
    const QByteArray before = databaseBytesOfB();
    const QList<ExtraEntry> hostile = {
        {QStringLiteral("../x"), "x"},
        {QStringLiteral("/abs"), "x"},
        {QStringLiteral("pic/../../x"), "x"},
        {QStringLiteral("pic/link"), "/etc/passwd", true},
        {QStringLiteral("paizhao/a\\..\\..\\x"), "x"},
    };
    for (const ExtraEntry& entry : hostile) {
        const QString package = rebuiltPackage({}, {entry});
        EXPECT_FALSE(merge(package, true, {MessageBox::Yes}));
        ASSERT_EQ(boxTexts().size(), 2) << boxTexts().join(u'|').toStdString();
        EXPECT_TRUE(boxTexts().last().startsWith(QStringLiteral("文件解压缩失败！ "))) << entry.name.toStdString();
        EXPECT_GT(boxTexts().last().size(), QStringLiteral("文件解压缩失败！ ").size());
        EXPECT_EQ(databaseBytesOfB(), before) << entry.name.toStdString();
        EXPECT_FALSE(QFileInfo::exists(dir.path() + QStringLiteral("/b/x")));
        EXPECT_FALSE(QFileInfo::exists(treeB.root() + QStringLiteral("/x")));
        EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/abs")));
        // What was unpacked before the refusal is gone again.
        EXPECT_FALSE(QFileInfo::exists(treeB.tmpDir() + QStringLiteral("/outdb.dat")));
    }
    for (const QString& file : kCarriedFiles)
        EXPECT_FALSE(QFileInfo::exists(bPath(file))) << file.toStdString();

    // A member whose data no longer matches its checksum.
    const QString stored = rebuiltPackage([](const QString& folder) {
        testsupport::writeFile(folder + QStringLiteral("/pic/p1.jpg"), "stored photo bytes");
    });
    QByteArray damaged = testsupport::readFile(stored);
    const qsizetype photo = damaged.indexOf("stored photo bytes");
    ASSERT_GT(photo, 0);
    damaged[photo + 3] = char(damaged.at(photo + 3) ^ 0x55);
    const QString damagedPackage = dir.path() + QStringLiteral("/damaged.dat");
    testsupport::writeFile(damagedPackage, damaged);
    EXPECT_FALSE(merge(damagedPackage, true, {MessageBox::Yes}));
    EXPECT_TRUE(boxTexts().last().startsWith(QStringLiteral("文件解压缩失败！ ")))
        << boxTexts().join(u'|').toStdString();
    EXPECT_EQ(databaseBytesOfB(), before);

    // Limits of entries and of unpacked bytes.
    for (const auto& limits :
         {platform::archive::ExtractLimits{5, qint64(1) << 40}, platform::archive::ExtractLimits{200000, 1000}}) {
        EXPECT_FALSE(merge(packageFile(), true, {MessageBox::Yes}, limits));
        EXPECT_TRUE(boxTexts().last().startsWith(QStringLiteral("文件解压缩失败！ ")))
            << boxTexts().join(u'|').toStdString();
        EXPECT_EQ(databaseBytesOfB(), before);
    }
}

TEST_F(MergeFixture, HostileNamesInTheTablesAreSkippedAndReported)
{
    const QString package = rebuiltPackage([](const QString& folder) {
        QString error;
        auto db = core::db::Database::open(folder + QStringLiteral("/outdb.dat"), QString(), &error);
        ASSERT_TRUE(db);
        for (const QString& sql : {
                 QStringLiteral("INSERT INTO class(cls_no, cls_name) VALUES('../x','坏')"),
                 QStringLiteral("INSERT INTO student(stu_no, cls_no, stu_pic) VALUES('E1','0101','../../evil.jpg')"),
                 QStringLiteral("INSERT INTO student(stu_no, cls_no, stu_pic, stu_picdir) VALUES('E2','0101','e.jpg',"
                                "'/abs')"),
                 QStringLiteral("INSERT INTO student(stu_no, cls_no) VALUES('E3','../../x')"),
                 QStringLiteral("INSERT INTO photo(stu_no, photo_name) VALUES('010100002','../../../y.jpg')"),
                 QStringLiteral("INSERT INTO photo(stu_no, photo_name) VALUES('nobody','07-9.jpg')"),
             })
            ASSERT_TRUE(db->exec(sql)) << db->lastError().toStdString();
    });
    ASSERT_TRUE(merge(package, false, {MessageBox::Yes})) << boxTexts().join(u'|').toStdString();
    EXPECT_EQ(skipped.size(), 6) << skipped.join(u'|').toStdString();
    EXPECT_TRUE(boxTexts().last().startsWith(QStringLiteral("考生数据导入完毕！共导入4人。\n以下6项数据未导入：")));
    EXPECT_EQ(dbB().scalar(QStringLiteral("SELECT count(*) FROM student WHERE stu_no LIKE 'E%'")).toInt(), 0);
    EXPECT_EQ(dbB().scalar(QStringLiteral("SELECT count(*) FROM class WHERE cls_no='../x'")).toInt(), 0);
    EXPECT_EQ(dbB()
                  .scalar(QStringLiteral("SELECT count(*) FROM photo WHERE photo_name LIKE '%y.jpg' OR "
                                         "stu_no='nobody'"))
                  .toInt(),
              0);
    for (const QString& file : kCarriedFiles)
        EXPECT_TRUE(QFileInfo::exists(bPath(file))) << file.toStdString();
}

TEST_F(MergeFixture, OverwriteReplacesOnlyFilesThePackageHolds)
{
    testsupport::writeFile(bPath(QStringLiteral("data/pic/p1.jpg")), "local p1");
    testsupport::writeFile(bPath(QStringLiteral("data/pic/p2.jpg")), "local p2");
    testsupport::writeFile(bPath(QStringLiteral("data/cardPic/110101200001011234.jpg")), "local card");
    const QString package =
        rebuiltPackage([](const QString& folder) { QFile::remove(folder + QStringLiteral("/pic/p1.jpg")); });

    // Unticked: every local file stays.
    ASSERT_TRUE(merge(package, false, {MessageBox::Yes}));
    EXPECT_EQ(testsupport::readFile(bPath(QStringLiteral("data/pic/p2.jpg"))), QByteArray("local p2"));
    EXPECT_EQ(testsupport::readFile(bPath(QStringLiteral("data/cardPic/110101200001011234.jpg"))),
              QByteArray("local card"));

    // Ticked: replaced where the package has the file, kept where it has not.
    ASSERT_TRUE(merge(package, true, {MessageBox::Yes, MessageBox::Yes, MessageBox::Yes, MessageBox::Yes}));
    EXPECT_EQ(boxTexts().last(), QStringLiteral("考生数据导入完毕！共导入4人。"));
    EXPECT_EQ(testsupport::readFile(bPath(QStringLiteral("data/pic/p1.jpg"))), QByteArray("local p1"));
    EXPECT_EQ(testsupport::readFile(bPath(QStringLiteral("data/pic/p2.jpg"))), QByteArray("p2"));
    EXPECT_EQ(testsupport::readFile(bPath(QStringLiteral("data/cardPic/110101200001011234.jpg"))), QByteArray("card"));
    EXPECT_EQ(dbB().scalar(QStringLiteral("SELECT count(*) FROM photo WHERE stu_no LIKE '0101%'")).toInt(), 3);
}

TEST_F(MergeFixture, PackageChosenInsideTheWorkFolderIsTakenAside)
{
    const QString inside = treeB.tmpDir() + QStringLiteral("/4401-07.DAT");
    QDir().mkpath(treeB.tmpDir());
    ASSERT_TRUE(QFile::copy(packageFile(), inside));
    ASSERT_TRUE(merge(inside, false, {MessageBox::Yes})) << boxTexts().join(u'|').toStdString();
    EXPECT_EQ(boxTexts().last(), QStringLiteral("考生数据导入完毕！共导入4人。"));
}

TEST_F(MergeFixture, WindowMergesAndClosesAndDoesNothingWithoutAPath)
{
    auto* window = new exchange::Frmsjhb(*contextB);
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    std::unique_ptr<exchange::Frmsjhb> owner(window);
    window->show();
    auto* load = window->findChild<QPushButton*>(QStringLiteral("cmdLoad"));
    ASSERT_TRUE(load);
    load->click();
    EXPECT_TRUE(boxTexts().isEmpty());

    core::FileDialog::queueAnswer(packageFile());
    window->findChild<QPushButton*>(QStringLiteral("cmdBrow"))->click();
    EXPECT_EQ(window->findChild<QLineEdit*>(QStringLiteral("txtBrow"))->text(), packageFile());
    MessageBox::queueAnswer(MessageBox::Yes);
    load->click();
    EXPECT_EQ(boxTexts().last(), QStringLiteral("考生数据导入完毕！共导入4人。"));
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->objectName(), core::WindowName::Merge);
}

} // namespace
