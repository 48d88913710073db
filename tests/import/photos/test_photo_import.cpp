/*
 * Checks how PhotoFolderImport copies each candidate's photo from a source folder into the
 * program's data/pic tree and stores in PhotoMark a mark made by RegistrationPhotoMark from the
 * copied file and the exam number. The fixture first imports the Access list, so seven candidates
 * exist, then runs photo imports over a seat range. A run checks the request, lists the candidates
 * in the seats, then copies and stamps one candidate at a time; tests call these steps separately
 * too. Further tests cover disk and permission failures and the two file helpers copyToNewFile and
 * copyIntoPlace under a file size limit.
 */
#include "import/import_fixture.h"

#include "core/stamps/CEncrypt.h"
#include "core/stamps/RecordStamps.h"
#include "import/AccessRowSource.h"
#include "import/CandidateListImport.h"
#include "import/ImportView.h"
#include "import/PhotoFolderImport.h"
#include "support/storage/FailingStorage.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <unistd.h>

using namespace importer;

namespace {

class PhotoImportTest : public ::testing::Test {
protected:
    // Sessions 1–2 and seats 1–30 give the seven candidates that later tests expect. The view is
    // cleared so each test sees only its photo run's boxes and log.
    void SetUp() override
    {
        AccessRowSource source(importtest::listPath(QStringLiteral("student.mdb")));
        ASSERT_EQ(CandidateListImport(folder.db(), view).run(source, {{1, 30, 1, 2}, QStringLiteral("0801"), false}),
                  QString());
        view.clearShown();
        view.clearLog();
    }

    // The seat bounds stay text because the run itself checks them: "x" is refused with a log
    // line. The log is cleared first so it holds this run only.
    void importPhotos(bool overwrite = false, const QString& seatTo = QStringLiteral("30"),
                      const QString& source = importtest::photosFolder())
    {
        view.clearLog();
        PhotoFolderImport(folder.db(), folder.tree, core::StampConstants(), view)
            .run({source, QStringLiteral("1"), seatTo, overwrite});
    }

    QString pic(const QString& relative) const { return folder.tree.picDir() + u'/' + relative; }

    // Every file under data/pic, relative.
    QStringList picFiles() const { return folder.picFiles(); }

    QString markOf(const QString& stuNo)
    {
        return folder.column(QStringLiteral("SELECT PhotoMark FROM student WHERE stu_no=?"), {stuNo}).value(0);
    }

    // The mark is computed from the copy in data/pic, not from the source. When it cannot be made,
    // the test fails and an empty string is returned.
    QString expectedMark(const QString& path, const QString& stuNo)
    {
        core::CEncrypt encrypt;
        QString error;
        const auto mark = core::RegistrationPhotoMark::make(encrypt, path, stuNo, &error);
        EXPECT_TRUE(mark.has_value()) << error.toStdString();
        return mark.value_or(QString());
    }

    core::ScriptedDialogs dialogs;
    importtest::ProgramFolder folder;
    HeadlessImportView view;
};

// These are in the same order as the stu_nos checked below. Sub-folders A01 and B02 come from the
// candidates' stu_picdir, and 0101006 has no photo in the source folder.
const QStringList kCopied = {"0101001.jpg",     "0101005.jpg",     "0102002.jpg",
                             "A01/0101002.jpg", "A01/0101003.jpg", "B02/0102001.jpg"};

TEST_F(PhotoImportTest, CopiesThePhotosAndStampsTheirMarks)
{
    importPhotos();
    EXPECT_EQ(view.log(), QStringLiteral("找不到考生0101006的照片——0101006.jpg\r\n共导入6张照片！\r\n"));
    EXPECT_EQ(picFiles(), kCopied);
    // The source file is named 0101005.JPG, yet the copy takes the listed name 0101005.jpg and the
    // same bytes.
    EXPECT_EQ(testsupport::readFile(pic(QStringLiteral("0101005.jpg"))),
              testsupport::readFile(importtest::photosFolder() + QStringLiteral("0101005.JPG")));
    EXPECT_FALSE(view.progressShown());

    const QStringList stuNos = {"0101001", "0101005", "0102002", "0101002", "0101003", "0102001"};
    for (int i = 0; i < stuNos.size(); ++i)
        EXPECT_EQ(markOf(stuNos[i]), expectedMark(pic(kCopied[i]), stuNos[i])) << stuNos[i].toStdString();
    EXPECT_EQ(markOf(QStringLiteral("0101006")), QString()); // no photo: the table default stays

    // A second run copies nothing and writes the same marks.
    const QString marks = folder.column(QStringLiteral("SELECT PhotoMark FROM student ORDER BY stu_no")).join(u',');
    // With nothing to overwrite, the second run copies 0 files, still reports the missing photo,
    // and leaves every mark equal.
    importPhotos();
    EXPECT_EQ(view.log(), QStringLiteral("找不到考生0101006的照片——0101006.jpg\r\n共导入0张照片！\r\n"));
    EXPECT_EQ(folder.column(QStringLiteral("SELECT PhotoMark FROM student ORDER BY stu_no")).join(u','), marks);
}

// Whichever write of the marks the disk refuses, the run says so and no
// mark is stored; the photos it copied lie there whole.
TEST_F(PhotoImportTest, OnAFailingDiskTheMarksGoTogether)
{
    testsupport::FailingStorage disk;
    QString error;
    ASSERT_TRUE(folder.db().reopen(&error)) << error.toStdString();
    const QString marksBefore =
        folder.column(QStringLiteral("SELECT PhotoMark FROM student ORDER BY stu_no")).join(u',');

    // The callback receives whether this pass had a refused operation. More than 2 failures must
    // occur, so the check covers several distinct writes. With overwrite, every pass copies all
    // six photos again, and the copies must be whole in both outcomes.
    const int failures = disk.failEachOperationInTurn(
        [&] { importPhotos(true); },
        [&](bool failed) {
            EXPECT_EQ(picFiles(), kCopied);
            for (const QString& photo : kCopied) {
                QString source = importtest::photosFolder() + photo;
                if (!QFileInfo::exists(source))
                    source.replace(QStringLiteral(".jpg"), QStringLiteral(".JPG"));
                EXPECT_EQ(testsupport::readFile(pic(photo)), testsupport::readFile(source)) << photo.toStdString();
            }
            // A new connection is opened before reading, so the marks reflect what was stored
            // rather than the failed connection's view.
            ASSERT_TRUE(folder.db().reopen(&error)) << error.toStdString();
            if (!failed) {
                EXPECT_EQ(markOf(QStringLiteral("0101001")), expectedMark(pic(kCopied[0]), QStringLiteral("0101001")));
                return;
            }
            EXPECT_TRUE(view.log().contains(QStringLiteral("disk I/O error"))) << view.log().toStdString();
            EXPECT_EQ(folder.column(QStringLiteral("SELECT PhotoMark FROM student ORDER BY stu_no")).join(u','),
                      marksBefore);
        });
    EXPECT_GT(failures, 2);
}

TEST_F(PhotoImportTest, TheSeatRangeChoosesTheCandidates)
{
    // Seats 1–4 hold four candidates, and 0101006 is one of them without a photo, so three photos
    // are copied.
    importPhotos(false, QStringLiteral("4"));
    EXPECT_EQ(view.log(), QStringLiteral("找不到考生0101006的照片——0101006.jpg\r\n共导入3张照片！\r\n"));
    EXPECT_EQ(picFiles(), (QStringList{"0101001.jpg", "0101005.jpg", "A01/0101002.jpg"}));
}

// The steps of a run one by one: the request, the candidates of the seats,
// then one candidate's photo and mark, and nothing of the others.
TEST_F(PhotoImportTest, TheStepsRunOneByOne)
{
    PhotoFolderImport import(folder.db(), folder.tree, core::StampConstants(), view);
    // A seat bound that is not a number gives no source and a log line. A valid request gives the
    // source path without its trailing slash, which importPhoto is then given.
    EXPECT_EQ(import.check({importtest::photosFolder(), QStringLiteral("1"), QStringLiteral("x"), false}),
              std::nullopt);
    EXPECT_EQ(view.log(), QStringLiteral("输入的座位号范围不是数值！\r\n"));
    const std::optional<QString> source =
        import.check({importtest::photosFolder(), QStringLiteral("1"), QStringLiteral("4"), false});
    ASSERT_TRUE(source.has_value());
    EXPECT_FALSE(source->endsWith(u'/'));

    const auto candidates =
        import.candidates({importtest::photosFolder(), QStringLiteral("1"), QStringLiteral("4"), false});
    ASSERT_TRUE(candidates.has_value());
    QStringList stuNos;
    for (const PhotoCandidate& candidate : *candidates)
        stuNos.append(candidate.stuNo);
    EXPECT_EQ(stuNos.size(), 4) << stuNos.join(u',').toStdString();
    const auto second = std::find_if(candidates->cbegin(), candidates->cend(),
                                     [](const PhotoCandidate& c) { return c.stuNo == QStringLiteral("0101002"); });
    ASSERT_NE(second, candidates->cend());
    EXPECT_EQ(second->stuPicDir, QStringLiteral("A01"));

    view.clearLog();
    // Importing one candidate succeeds silently, copies only that file into its sub-folder, and
    // stamps only its mark, as 0101001 still shows.
    EXPECT_TRUE(import.importPhoto(*second, *source, false));
    EXPECT_EQ(view.log(), QString());
    EXPECT_EQ(picFiles(), QStringList{QStringLiteral("A01/0101002.jpg")});
    EXPECT_EQ(markOf(QStringLiteral("0101002")),
              expectedMark(pic(QStringLiteral("A01/0101002.jpg")), QStringLiteral("0101002")));
    EXPECT_EQ(markOf(QStringLiteral("0101001")), QString());
}

TEST_F(PhotoImportTest, KeepsOrReplacesAnExistingPhotoAndTheMarkFollowsTheFile)
{
    importPhotos();
    const QString target = pic(QStringLiteral("0101001.jpg"));
    QByteArray changed = testsupport::readFile(target);
    // One bit in the middle of the copied photo is flipped, so the stored mark no longer matches
    // the file.
    changed[changed.size() / 2] = char(changed[changed.size() / 2] ^ 0x01);
    testsupport::writeFile(target, changed);

    // The stored mark no longer fits the changed photo.
    core::CEncrypt encrypt;
    EXPECT_EQ(core::RegistrationPhotoMark::check(encrypt, target, QStringLiteral("0101001"),
                                                 markOf(QStringLiteral("0101001")), core::MissingStamp::Fails),
              core::StampCheck::Changed);

    // Kept without overwrite: the mark is made again from the kept photo.
    importPhotos(false);
    EXPECT_EQ(testsupport::readFile(target), changed);
    EXPECT_EQ(markOf(QStringLiteral("0101001")), expectedMark(target, QStringLiteral("0101001")));

    // Replaced with overwrite, and counted.
    importPhotos(true);
    EXPECT_TRUE(view.log().endsWith(QStringLiteral("共导入6张照片！\r\n")));
    EXPECT_EQ(testsupport::readFile(target),
              testsupport::readFile(importtest::photosFolder() + QStringLiteral("0101001.jpg")));
    EXPECT_EQ(core::RegistrationPhotoMark::check(encrypt, target, QStringLiteral("0101001"),
                                                 markOf(QStringLiteral("0101001")), core::MissingStamp::Fails),
              core::StampCheck::Intact);
    EXPECT_EQ(picFiles(), kCopied); // no temporary file left behind
}

TEST_F(PhotoImportTest, MakesTheSubFolderEvenWhenThePhotoIsMissing)
{
    // 0101006 has no photo but is given sub-folder C03. 0101002's sub-folder is all blanks, and
    // its photo name is empty.
    folder.exec(QStringLiteral("UPDATE student SET stu_picdir='C03' WHERE stu_no='0101006'"));
    folder.exec(QStringLiteral("UPDATE student SET stu_picdir='   ', stu_pic='' WHERE stu_no='0101002'"));
    importPhotos();
    EXPECT_TRUE(QFileInfo(pic(QStringLiteral("C03"))).isDir());
    EXPECT_TRUE(view.log().contains(QStringLiteral("找不到考生0101006的照片——0101006.jpg\r\n")));
    // An empty photo name copies nothing and is reported missing.
    EXPECT_TRUE(view.log().contains(QStringLiteral("找不到考生0101002的照片——\r\n")));
    // 0101002 no longer copies, so 6 photos become 5.
    EXPECT_TRUE(view.log().endsWith(QStringLiteral("共导入5张照片！\r\n")));
}

TEST_F(PhotoImportTest, SkipsNamesThatWouldLeaveThePhotoFolders)
{
    QTemporaryDir outside;
    testsupport::writeFile(outside.filePath(QStringLiteral("evil.jpg")), "not a photo");
    const QString relativeOutside = QDir(importtest::photosFolder()).relativeFilePath(outside.path());
    struct Case {
        const char* stuNo;
        QString pic;
        QString dir;
    };
    // Names climb out with "..", point outside through an absolute path or a sub-folder, or use
    // backslashes. Each candidate gets a log line starting with its number and no mark, and
    // nothing is copied anywhere in data.
    const QList<Case> cases = {
        {"0101001", QStringLiteral("../evil.jpg"), QString()},
        {"0101002", QStringLiteral("evil.jpg"), relativeOutside},
        {"0101003", outside.filePath(QStringLiteral("evil.jpg")), QString()},
        {"0101005", QStringLiteral("evil.jpg"), outside.path()},
        {"0102001", QStringLiteral("A01\\0101002.jpg"), QString()},
        {"0102002", QStringLiteral("evil.jpg"), QStringLiteral("A01\\..\\..")},
    };
    for (const Case& c : cases)
        folder.exec(QStringLiteral("UPDATE student SET stu_pic=?, stu_picdir=? WHERE stu_no=?"),
                    {c.pic, c.dir, QString::fromUtf8(c.stuNo)});

    importPhotos();
    for (const Case& c : cases) {
        EXPECT_TRUE(view.log().contains(QStringLiteral("考生%1:").arg(QString::fromUtf8(c.stuNo)))) << c.stuNo;
        EXPECT_EQ(markOf(QString::fromUtf8(c.stuNo)), QString()) << c.stuNo;
    }
    EXPECT_TRUE(view.log().endsWith(QStringLiteral("共导入0张照片！\r\n")));
    EXPECT_EQ(picFiles(), QStringList());
    EXPECT_EQ(QDir(folder.tree.dataDir()).entryList({QStringLiteral("evil.jpg")}), QStringList());
}

// Many candidates, more than the copies that run at once: photos in
// sub-folders, photos missing, and candidates that share one photo under
// names in another case. The run with its overlapping copies logs, copies
// and stamps exactly what the steps one candidate at a time do.
TEST_F(PhotoImportTest, OverlappingCopiesGiveWhatOneAtATimeGives)
{
    // There are 150 candidates with seats 1 + i % 30. Every fifth one has a sub-folder S0, S1 or
    // S2, and when i % 10 is 3 no photo file is written. For example, i = 35 lies in S2 (35 % 3),
    // shares photo 34 under the name P0034.JPG, and has its own S2/p0034.jpg holding "35".
    const QString source = folder.dir.filePath(QStringLiteral("many"));
    for (int i = 0; i < 150; ++i) {
        const QString subFolder = i % 5 == 0 ? QStringLiteral("S%1").arg(i % 3) : QString();
        // Every seventh candidate shares the previous one's photo, named in capitals.
        const int photo = i % 7 == 0 && i > 0 ? i - 1 : i;
        QString name = QStringLiteral("p%1.jpg").arg(photo, 4, 10, QLatin1Char('0'));
        if (photo != i)
            name = name.toUpper();
        folder.exec(QStringLiteral("INSERT INTO student (stu_no, stu_pic, stu_picdir, stu_seat) VALUES (?, ?, ?, ?)"),
                    {QStringLiteral("9%1").arg(i, 6, 10, QLatin1Char('0')), name, subFolder, 1 + i % 30});
        if (i % 10 != 3 && photo == i) {
            const QString dir = subFolder.isEmpty() ? source : source + u'/' + subFolder;
            testsupport::writeFile(dir + u'/' + name,
                                   QByteArray(2000 + i * 37, char('a' + i % 26)) + QByteArray::number(i));
        }
        // The shared photo lies in the sharer's own sub-folder too.
        if (photo != i && !subFolder.isEmpty())
            testsupport::writeFile(source + u'/' + subFolder + u'/' + name.toLower(), QByteArray::number(i));
    }
    // The snapshot combines the log, a hash of each copied file and every mark in insertion order,
    // so any difference between the two ways shows up in one comparison.
    const auto snapshot = [&] {
        QString text = view.log();
        for (const QString& file : picFiles())
            text += file + u'=' + QString::number(qHash(testsupport::readFile(pic(file)))) + u'\n';
        text +=
            folder.column(QStringLiteral("SELECT stu_no || ':' || ifnull(PhotoMark, '') FROM student ORDER BY rowid"))
                .join(u'\n');
        return text;
    };
    const auto reset = [&] {
        QDir(folder.tree.picDir()).removeRecursively();
        folder.exec(QStringLiteral("UPDATE student SET PhotoMark=NULL"));
    };
    for (const bool overwrite : {false, true}) {
        SCOPED_TRACE(overwrite ? "overwrite" : "keep");
        // Before the full run, seats 1–15 are imported first, so the full run meets photos already
        // in place, as overwrite either keeps or replaces.
        const PhotoImportRequest request{source + u'/', QStringLiteral("1"), QStringLiteral("30"), overwrite};
        // The photos of the first half lie there already.
        const auto half = [&] {
            reset();
            PhotoImportRequest first = request;
            first.seatTo = QStringLiteral("15");
            PhotoFolderImport(folder.db(), folder.tree, core::StampConstants(), view).run(first);
            view.clearLog();
        };

        half();
        PhotoFolderImport(folder.db(), folder.tree, core::StampConstants(), view).run(request);
        const QString together = snapshot();

        half();
        PhotoFolderImport steps(folder.db(), folder.tree, core::StampConstants(), view);
        const std::optional<QString> checked = steps.check(request);
        ASSERT_TRUE(checked.has_value());
        const std::optional<QList<PhotoCandidate>> candidates = steps.candidates(request);
        ASSERT_TRUE(candidates.has_value());
        // These steps do what the run does one candidate at a time. The closing count line is
        // added by hand, in the run's own format, so the logs can be compared.
        int copied = 0;
        for (const PhotoCandidate& candidate : *candidates)
            copied += steps.importPhoto(candidate, *checked, overwrite) ? 1 : 0;
        view.appendLog(QStringLiteral("共导入%1张照片！\r\n").arg(copied));
        EXPECT_EQ(together, snapshot());
        EXPECT_GT(copied, 20);
    }
}

TEST_F(PhotoImportTest, AMissingFolderOrSeatRangeEndsTheImport)
{
    // A folder that does not exist ends the import with one critical box and nothing in the log.
    importPhotos(false, QStringLiteral("30"), folder.dir.filePath(QStringLiteral("nowhere/")));
    ASSERT_EQ(view.shown().size(), 1);
    EXPECT_EQ(view.shown().first().text, QStringLiteral("指定的目录不存在！"));
    EXPECT_EQ(view.shown().first().title, QString()); // the product title
    EXPECT_EQ(view.shown().first().icon, BoxIcon::Critical);
    EXPECT_EQ(view.log(), QString());

    importPhotos(false, QStringLiteral("x"));
    EXPECT_EQ(view.log(), QStringLiteral("输入的座位号范围不是数值！\r\n"));
    EXPECT_EQ(picFiles(), QStringList());
}

// Root passes every permission check: while it lives, the process checks
// files with the rights of an ordinary user.
class OrdinaryUserRights {
public:
    // Only an effective root user is switched. If seteuid fails, ok() is false and the test is
    // skipped, and the destructor changes back only after a successful switch.
    OrdinaryUserRights()
    {
        if (::geteuid() == 0)
            m_switched = ::seteuid(65534) == 0; // nobody
    }
    ~OrdinaryUserRights()
    {
        if (m_switched) {
            EXPECT_EQ(::seteuid(0), 0);
        }
    }
    bool ok() const { return m_switched || ::geteuid() != 0; }

private:
    bool m_switched = false;
};

TEST_F(PhotoImportTest, AReadOnlyPhotoFolderIsLoggedWithItsCause)
{
    // Everyone may read and enter the folders, only the owner may write to the folder and data
    // directory, and nobody may write to data/pic.
    const QFileDevice::Permissions readable = QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
        | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;
    for (const QString& path : {folder.dir.path(), folder.tree.dataDir()})
        ASSERT_TRUE(QFile::setPermissions(path, readable | QFileDevice::WriteOwner));
    ASSERT_TRUE(QFile::setPermissions(folder.tree.picDir(), readable));
    // The photos are read as the ordinary user, from a copy of the test's
    // own: the checkout may lie where only its owner may enter.
    const QString photos = folder.dir.filePath(QStringLiteral("photos"));
    testsupport::copyFolder(importtest::photosFolder(), photos);
    QDirIterator copied(photos, QDir::AllEntries | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (copied.hasNext())
        ASSERT_TRUE(QFile::setPermissions(copied.next(), readable | QFileDevice::WriteOwner));
    ASSERT_TRUE(QFile::setPermissions(photos, readable | QFileDevice::WriteOwner));
    {
        OrdinaryUserRights rights;
        if (!rights.ok())
            GTEST_SKIP() << "cannot drop root's rights";
        importPhotos(false, QStringLiteral("30"), photos + u'/');
    }
    // Owner write is given back to data/pic once the import has run and rights are back to root.
    ASSERT_TRUE(QFile::setPermissions(folder.tree.picDir(), readable | QFileDevice::WriteOwner));

    // The reason is read through the local 8-bit encoding to match the error text the run logs.
    // The ENOENT check below shows that a missing sub-folder is not given as the cause.
    const QString denied = QString::fromLocal8Bit(std::strerror(EACCES));
    const QString log = view.log();
    EXPECT_TRUE(log.contains(
        QStringLiteral("考生0101001:无法写入文件%1：%2\r\n").arg(pic(QStringLiteral("0101001.jpg")), denied)))
        << log.toStdString();
    // The sub-folder cannot be made: both lines give that reason.
    EXPECT_TRUE(
        log.contains(QStringLiteral("考生0101002:无法创建文件夹%1：%2\r\n").arg(pic(QStringLiteral("A01")), denied)))
        << log.toStdString();
    EXPECT_TRUE(log.contains(
        QStringLiteral("考生0101002:无法写入文件%1：%2\r\n").arg(pic(QStringLiteral("A01/0101002.jpg")), denied)))
        << log.toStdString();
    EXPECT_FALSE(log.contains(QString::fromLocal8Bit(std::strerror(ENOENT)))) << log.toStdString();
    EXPECT_TRUE(log.endsWith(QStringLiteral("共导入0张照片！\r\n")));
    EXPECT_EQ(picFiles(), QStringList());
    EXPECT_EQ(markOf(QStringLiteral("0101001")), QString());
}

// A photo that is not there yet is written under a temporary name and
// renamed: a write that fails half-way (here the file size limit) leaves
// nothing under either name; a temporary name left from another run does
// not stop the copy.
TEST(CopyToNewFile, AFailedWriteLeavesNothingBehind)
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("new.jpg"));
    const QString target = dir.filePath(QStringLiteral("pic/a.jpg"));
    const QByteArray photo(64 * 1024, 'p');
    testsupport::writeFile(source, photo);
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("pic"))));
    const auto picEntries = [&] {
        return QDir(dir.filePath(QStringLiteral("pic")))
            .entryList(QDir::Files | QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot);
    };

    QString error;
    {
        // A 1000-byte limit stops the 64 KiB copy part way. SIGXFSZ is ignored so that the
        // oversized write fails with an error rather than ending the process. The old limit and
        // handler are restored before any check.
        struct rlimit saved {};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
        const auto previous = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = saved;
        small.rlim_cur = 1000;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        const bool copied = copyToNewFile(source, target, &error);
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previous);
        EXPECT_FALSE(copied);
    }
    EXPECT_TRUE(error.contains(target)) << error.toStdString();
    EXPECT_EQ(picEntries(), QStringList());

    // A file with this process's id already lies under the temporary name. The copy still
    // succeeds, leaves that file untouched, and reports in content the bytes it wrote.
    const QString stale = dir.filePath(QStringLiteral("pic/.a.jpg.%1.part").arg(QCoreApplication::applicationPid()));
    testsupport::writeFile(stale, "left by another run");
    QByteArray content;
    ASSERT_TRUE(copyToNewFile(source, target, &error, &content)) << error.toStdString();
    EXPECT_EQ(content, photo);
    EXPECT_EQ(testsupport::readFile(target), photo);
    EXPECT_EQ(testsupport::readFile(stale), QByteArray("left by another run"));
}

TEST(CopyIntoPlace, AFailedCopyKeepsTheOldPhoto)
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("new.jpg"));
    const QString target = dir.filePath(QStringLiteral("pic/a.jpg"));
    testsupport::writeFile(source, "new photo");
    testsupport::writeFile(target, "old photo");

    QString error;
    // A missing source fails with a message and leaves the existing photo as it was.
    EXPECT_FALSE(copyIntoPlace(dir.filePath(QStringLiteral("missing.jpg")), target, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(testsupport::readFile(target), QByteArray("old photo"));

    // The replacement cannot be written in full (a file size limit, as a
    // full disk would stop it).
    {
        rlimit previous{};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        // Only 4 bytes may be written, fewer than the 9 of "new photo", so the replacement cannot
        // be finished. The old photo stays, and no temporary file is left beside it.
        const rlimit small{4, previous.rlim_max};
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        error.clear();
        const bool copied = copyIntoPlace(source, target, &error);
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &previous), 0);
        std::signal(SIGXFSZ, oldHandler);
        EXPECT_FALSE(copied);
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(testsupport::readFile(target), QByteArray("old photo"));
        EXPECT_EQ(QDir(dir.filePath(QStringLiteral("pic"))).entryList(QDir::Files | QDir::Hidden),
                  QStringList{"a.jpg"});
    }

    // Without the limit, the replacement succeeds and a.jpg remains the only file in the folder.
    ASSERT_TRUE(copyIntoPlace(source, target, &error)) << error.toStdString();
    EXPECT_EQ(testsupport::readFile(target), QByteArray("new photo"));
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("pic"))).entryList(QDir::Files | QDir::Hidden), QStringList{"a.jpg"});
}

} // namespace
