// The export of a site of 3,000 candidates in 30 sessions: one on-site photo
// each (stamped), a registration photo each, an ID-card photo for every
// third, all distinct real JPEGs of 40 to 80 KB. Measured: the export as the
// operator waits for it, from the confirmation to the closing box (stamp
// check, work folder, package database, files, archive, read-back,
// publishing), against `zip -r -n .jpg` of the same files laid out as the
// package holds them (JPEGs stored, the rest deflated, as the export does).
//
// Then the merge of that package (the whole run after the operator's Yes)
// against `unzip` of the package plus a plain copy of its rows into the same
// main database (INSERT ... SELECT from the attached package database), in
// two cases: into a fresh program folder, and into a site that holds 30,000
// candidates of other computers already (three on-site photos and three
// verdicts each, a registration photo each, an ID-card photo for every
// third: 130,000 photo files, hard links of one JPEG, since the merge never
// reads them but does add to their folders). Every run gets a copy of its
// target of its own, and the disk is flushed before each timed step, so
// that no step flushes what an earlier one left.
//
// Each measurement runs kRuns times, alternating; the report gives the
// medians. Goals: the export within 1.5x of zip, the merge within 1.5x of
// unzip plus the row copy.
#include "core/db/Database.h"
#include "core/shell/MessageBox.h"
#include "core/stamps/RecordStamps.h"
#include "exchange/ExportRun.h"
#include "exchange/MergeRun.h"
#include "exchange/PackageColumns.h"
#include "support/SampleProgram.h"

#include "BenchPhotos.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kCandidates = 3000;
constexpr int kPerSession = 100;
constexpr int kRuns = 5;
constexpr int kSiteCandidates = 30000;

// Answers Yes and keeps the last box.
class SilentMergeView : public exchange::MergeView {
public:
    bool ask(const QString&, const QString&) override { return true; }
    void showFailure(const QString&, const QString& text) override { last = text; }
    void showNotice(const QString&, const QString& text) override { last = text; }
    void showBusy() override {}
    void closeBusy() override {}
    QString last;
};

// The reference of the table step: the package's rows copied into the main
// database in one statement per table.
bool copyPackageRows(core::db::Database& db, const QString& packageDatabase)
{
    const QStringList copies = {
        QStringLiteral("INSERT INTO unit(examunit_no, examunit_name, examunit_computer_no) SELECT examunit_no, "
                       "examunit_name, examunit_computer_no FROM pkg.unit"),
        QStringLiteral("INSERT INTO class(cls_no, cls_name, examunit_no) SELECT cls_no, cls_name, examunit_no "
                       "FROM pkg.class"),
        QStringLiteral("INSERT INTO student(%1) SELECT %1 FROM pkg.student")
            .arg(exchange::columnList(exchange::kPackageStudentColumns)),
        QStringLiteral("INSERT INTO photo(stu_no, photo_time, photo_name) SELECT stu_no, photo_time, photo_name "
                       "FROM pkg.photo"),
        QStringLiteral("INSERT INTO status(stu_no, stu_status, stu_laststatus, sta_modi_time) SELECT stu_no, "
                       "stu_status, stu_laststatus, sta_modi_time FROM pkg.status"),
    };
    if (!db.exec(QStringLiteral("ATTACH DATABASE ? AS pkg KEY ''"), {packageDatabase}))
        return false;
    bool done = db.exec(QStringLiteral("BEGIN"));
    for (const QString& sql : copies)
        done = done && db.exec(sql);
    done = done && db.exec(QStringLiteral("COMMIT"));
    return db.exec(QStringLiteral("DETACH DATABASE pkg")) && done;
}

// Answers Yes, opens no folder, and keeps the log and the boxes.
class SilentView : public exchange::ExportView {
public:
    void showMessage(const QString& text, Notice) override { boxes.append(text); }
    bool confirm(const QString&) override { return true; }
    void appendLog(const QString& line) override { lines.append(line); }
    void advanceProgress() override {}
    void showBusy(const QString&) override {}
    void closeBusy() override {}
    bool openFolder(const QString&) override { return true; }
    QStringList lines;
    QStringList boxes;
};

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The rows of a site of kSiteCandidates candidates of computer 01 in 300
// sessions: three on-site photos and three verdicts each, stamped as the
// package's are (the stamps are not checked here, only their size counts).
bool fillSite(core::db::Database& db, const QVariantList& stamp)
{
    // Built by concatenation: the printf patterns would read as place
    // markers to QString::arg.
    const QString numbers = QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ")
        + QString::number(kSiteCandidates - 1) + QStringLiteral(") ");
    const QString three = QStringLiteral(" FROM n, (SELECT 0 AS k UNION ALL SELECT 1 UNION ALL SELECT 2)");
    // Session 0901001 and up, 100 candidates each; candidate 0901001001 and up.
    const QString session = QStringLiteral("printf('0901%03d', i / 100 + 1)");
    const QString candidate = QStringLiteral("printf('0901%03d%03d', i / 100 + 1, i % 100 + 1)");
    const QStringList statements = {
        QStringLiteral("INSERT INTO unit(examunit_no, examunit_name, examunit_computer_no) VALUES('4401','考点','01')"),
        numbers + QStringLiteral("INSERT INTO class(cls_no, cls_name, examunit_no) SELECT ") + session
            + QStringLiteral(", ") + session + QStringLiteral(", '4401' FROM n WHERE i % 100 = 0"),
        numbers
            + QStringLiteral("INSERT INTO student(stu_no, cls_no, stu_name, stu_status, stu_pic, stu_id_no, "
                             "examunit_no) SELECT ")
            + candidate + QStringLiteral(", ") + session + QStringLiteral(", '考生', 4, ") + candidate
            + QStringLiteral(" || '.jpg', printf('4401011980%08d', i), '4401' FROM n"),
        numbers + QStringLiteral("INSERT INTO photo(stu_no, photo_time, photo_name, stamp1, stamp2) SELECT ")
            + candidate + QStringLiteral(", '2026-12-14 09:00:00', printf('01-%08d.jpg', i * 3 + k), ?, ?") + three,
        numbers
            + QStringLiteral("INSERT INTO status(stu_no, stu_status, stu_laststatus, sta_modi_time, stamp1, stamp2) "
                             "SELECT ")
            + candidate + QStringLiteral(", 4, 1, '2026-12-14 09:01:00', ?, ?") + three,
    };
    if (!db.exec(QStringLiteral("BEGIN")))
        return false;
    for (const QString& sql : statements)
        if (!db.exec(sql, sql.contains(u'?') ? stamp : QVariantList()))
            return false;
    return db.exec(QStringLiteral("COMMIT"));
}

// The site's photo files, each a hard link of a copy of jpeg (a file takes
// at most 65,000 names, and each run links them once more).
bool linkSitePhotos(const core::ProgramTree& tree, core::db::Database& db, const QByteArray& jpeg)
{
    int links = 0;
    QByteArray from;
    const auto link = [&](const QString& path) {
        if (links++ % 30000 == 0) {
            const QString original = tree.root() + QStringLiteral("/face%1.jpg").arg(links);
            if (!writeBytes(original, jpeg))
                return false;
            from = QFile::encodeName(original);
        }
        QDir().mkpath(QFileInfo(path).path());
        if (::link(from.constData(), QFile::encodeName(path).constData()) == 0)
            return true;
        std::fprintf(stderr, "site: cannot link %s: %s\n", qPrintable(path), std::strerror(errno));
        return false;
    };
    const auto rows = db.query(QStringLiteral("SELECT s.stu_no, s.stu_id_no, s.cls_no, p.photo_name FROM student s "
                                              "JOIN photo p ON p.stu_no = s.stu_no WHERE s.cls_no LIKE '0901%'"));
    if (!rows)
        return false;
    QSet<QString> linked;
    for (const QVariantList& row : rows->values) {
        const QString stuNo = row.at(0).toString();
        if (!linked.contains(stuNo)) {
            linked.insert(stuNo);
            if (!link(tree.picDir() + u'/' + stuNo + QStringLiteral(".jpg"))
                || (stuNo.right(3).toInt() % 3 == 1
                    && !link(tree.cardPicDir() + u'/' + row.at(1).toString() + QStringLiteral(".jpg"))))
                return false;
        }
        if (!link(tree.paizhaoDir() + u'/' + row.at(2).toString() + u'/' + row.at(3).toString()))
            return false;
    }
    return true;
}

// The site's database, settings and photo folders in the fresh program
// folder other.
bool copySite(const core::ProgramTree& site, const core::ProgramTree& other)
{
    // The settings carry the database's password.
    for (const auto file : {&core::ProgramTree::databaseFile, &core::ProgramTree::settingsFile}) {
        QFile::remove((other.*file)());
        if (!QFile::copy((site.*file)(), (other.*file)()))
            return false;
    }
    for (const auto folder :
         {&core::ProgramTree::picDir, &core::ProgramTree::cardPicDir, &core::ProgramTree::paizhaoDir}) {
        QDir().mkpath((other.*folder)());
        if (QProcess::execute(QStringLiteral("cp"),
                              {QStringLiteral("-al"), (site.*folder)() + QStringLiteral("/."), (other.*folder)()})
            != 0)
            return false;
    }
    return true;
}

double timed(const std::function<void()>& work)
{
    ::sync();
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e6;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    core::MessageBox::setScripted(true);
    QTemporaryDir work;
    core::ProgramTree tree(work.filePath(QStringLiteral("program")));
    auto context = bench::openSampleProgramFolder(tree);
    if (!context)
        return 1;
    core::db::Database& db = *context->database;
    const auto constants = core::StampConstants::fromSettings(context->settings);
    if (!constants)
        return 1;
    core::CEncrypt encrypt(*constants);
    core::FixedTickSource ticks(1234567);
    const QList<QByteArray> photos =
        benchphotos::jpegVariants(QStringLiteral(CANDICAM_SOURCE_DIR "/tests/data/faces"), 60);
    if (photos.isEmpty())
        return 1;
    int serial = 0;
    qint64 photoBytes = 0;
    const auto writePhoto = [&](const QString& path) {
        const QByteArray bytes = benchphotos::distinctJpeg(photos.at(serial % photos.size()), serial);
        ++serial;
        photoBytes += bytes.size();
        return writeBytes(path, bytes);
    };

    QStringList sessions;
    db.exec(QStringLiteral(
        "INSERT INTO unit(examunit_no, examunit_name, examunit_computer_no) VALUES('4401','考点','07')"));
    db.exec(QStringLiteral("BEGIN"));
    for (int i = 0; i < kCandidates; ++i) {
        const QString session = QStringLiteral("0801%1").arg(i / kPerSession + 1, 2, 10, QLatin1Char('0'));
        if (i % kPerSession == 0) {
            sessions.append(session);
            db.exec(QStringLiteral("INSERT INTO class(cls_no, cls_name, cls_enable) VALUES(?,?,0)"),
                    {session, session});
        }
        const QString stuNo = session + QStringLiteral("%1").arg(i % kPerSession + 1, 3, 10, QLatin1Char('0'));
        const QString idNo = QStringLiteral("4401011990%1").arg(i, 8, 10, QLatin1Char('0'));
        const QString photo = QStringLiteral("07-%1.jpg").arg(i + 1, 8, 10, QLatin1Char('0'));
        const QString photoPath = tree.root() + QStringLiteral("/data/paizhao/") + session + u'/' + photo;
        if (!writePhoto(photoPath)
            || !writePhoto(tree.root() + QStringLiteral("/data/pic/") + stuNo + QStringLiteral(".jpg"))
            || (i % 3 == 0
                && !writePhoto(tree.root() + QStringLiteral("/data/cardPic/") + idNo + QStringLiteral(".jpg"))))
            return 1;
        const auto stamp = core::PhotoStamp::make(encrypt, photoPath, stuNo, ticks);
        const auto log = core::StatusStamp::make(encrypt, stuNo, 4, ticks);
        if (!stamp || !log)
            return 1;
        db.exec(QStringLiteral("INSERT INTO student(stu_no, cls_no, stu_name, stu_status, stu_pic, stu_id_no) "
                               "VALUES(?,?,'考生',4,?,?)"),
                {stuNo, session, stuNo + QStringLiteral(".jpg"), idNo});
        db.exec(QStringLiteral("INSERT INTO photo(stu_no, photo_time, photo_name, stamp1, stamp2) "
                               "VALUES(?,'2026-12-14 09:00:00',?,?,?)"),
                {stuNo, photo, stamp->stamp1, stamp->stamp2});
        db.exec(QStringLiteral("INSERT INTO status(stu_no, stu_status, stu_laststatus, sta_modi_time, stamp1, stamp2) "
                               "VALUES(?,4,1,'2026-12-14 09:01:00',?,?)"),
                {stuNo, log->stamp1, log->stamp2});
    }
    if (!db.exec(QStringLiteral("COMMIT"))) {
        std::fprintf(stderr, "seed: %s\n", qPrintable(db.lastError()));
        return 1;
    }

    // The reference: the same files in the package's layout, zipped.
    const QString reference = work.filePath(QStringLiteral("reference"));
    {
        SilentView view;
        exchange::ExportRun run(*context, view);
        run.setSessions(sessions);
        if (!run.prepareExportFolder() || !run.fillPackageDatabase())
            return 1;
        QDir().mkpath(reference);
        QFile::copy(tree.tmpDir() + QStringLiteral("/outdb.dat"), reference + QStringLiteral("/outdb.dat"));
        QProcess::execute(QStringLiteral("cp"),
                          {QStringLiteral("-r"), tree.paizhaoDir(), reference + QStringLiteral("/paizhao")});
        QProcess::execute(QStringLiteral("cp"),
                          {QStringLiteral("-r"), tree.picDir(), reference + QStringLiteral("/pic")});
        QProcess::execute(QStringLiteral("cp"),
                          {QStringLiteral("-r"), tree.cardPicDir(), reference + QStringLiteral("/cardpic")});
    }

    std::vector<double> exports, zips;
    for (int i = 0; i < kRuns; ++i) {
        SilentView view;
        exchange::ExportRun run(*context, view);
        bool done = false;
        exports.push_back(timed([&] { done = run.run(sessions); }));
        if (!done || view.lines.size() != 1) {
            std::fprintf(stderr, "export failed: %s %s\n", qPrintable(view.boxes.join(u'|')),
                         qPrintable(view.lines.join(u'|')));
            return 1;
        }
        const QString zipFile = work.filePath(QStringLiteral("reference.zip"));
        QFile::remove(zipFile);
        QProcess zip;
        zip.setWorkingDirectory(reference);
        zips.push_back(timed([&] {
            zip.start(QStringLiteral("zip"),
                      {QStringLiteral("-r"), QStringLiteral("-q"), QStringLiteral("-n"), QStringLiteral(".jpg"),
                       zipFile, QStringLiteral("outdb.dat"), QStringLiteral("paizhao"), QStringLiteral("pic"),
                       QStringLiteral("cardpic")});
            zip.waitForFinished(-1);
        }));
        if (zip.exitCode() != 0) {
            std::fprintf(stderr, "zip failed: %s\n", zip.readAllStandardError().constData());
            return 1;
        }
    }
    // The site of 30,000 candidates that the second case merges into.
    const QString site = work.filePath(QStringLiteral("site"));
    {
        const core::ProgramTree siteTree(site);
        auto siteContext = bench::openSampleProgramFolder(siteTree);
        if (!siteContext)
            return 1;
        const auto stamps = db.query(QStringLiteral("SELECT stamp1, stamp2 FROM photo LIMIT 1"));
        if (!stamps || stamps->values.isEmpty() || !fillSite(*siteContext->database, stamps->values.first())
            || !linkSitePhotos(siteTree, *siteContext->database, photos.first())) {
            std::fprintf(stderr, "site: %s\n", qPrintable(siteContext->database->lastError()));
            return 1;
        }
    }
    // A program folder of another computer, fresh or holding a copy of the
    // site (its database copied, its photo folders linked).
    int targets = 0;
    const auto target = [&](bool intoSite) -> std::unique_ptr<core::AppContext> {
        const core::ProgramTree other(work.filePath(QStringLiteral("other%1").arg(++targets)));
        if (!intoSite)
            return bench::openSampleProgramFolder(other);
        if (!bench::makeSampleProgramFolder(other) || !copySite(core::ProgramTree(site), other))
            return nullptr;
        QString error;
        auto context = core::Startup::prepare(other, &error);
        if (!context)
            std::fprintf(stderr, "start-up: %s\n", qPrintable(error));
        return context;
    };
    const QString package = tree.outputDir() + QStringLiteral("/4401-07.dat");
    struct MergeTimes {
        std::vector<double> merges, unzips, rowCopies;
    };
    const auto measureMerges = [&](bool intoSite, MergeTimes* times) {
        for (int i = 0; i < kRuns * 2; ++i) {
            auto otherContext = target(intoSite);
            if (!otherContext)
                return false;
            SilentMergeView view;
            exchange::MergeRun merge(*otherContext, view);
            bool done = false;
            if (i % 2 == 0) {
                times->merges.push_back(timed([&] { done = merge.run(package, false); }));
                done = done && merge.importedCount() == kCandidates;
            } else {
                const QString unzipped = work.filePath(QStringLiteral("unzipped%1").arg(targets));
                times->unzips.push_back(timed([&] {
                    QProcess::execute(QStringLiteral("unzip"),
                                      {QStringLiteral("-q"), package, QStringLiteral("-d"), unzipped});
                }));
                times->rowCopies.push_back(timed(
                    [&] { done = copyPackageRows(*otherContext->database, unzipped + QStringLiteral("/outdb.dat")); }));
                view.last = otherContext->database->lastError();
                QDir(unzipped).removeRecursively();
            }
            otherContext.reset();
            QDir(work.filePath(QStringLiteral("other%1").arg(targets))).removeRecursively();
            if (!done) {
                std::fprintf(stderr, "merge failed: %s\n", qPrintable(view.last));
                return false;
            }
        }
        return true;
    };
    MergeTimes fresh, intoSite;
    if (!measureMerges(false, &fresh) || !measureMerges(true, &intoSite))
        return 1;
    std::printf("%d candidates, %d sessions, %d distinct JPEGs (%.1f MB, %lld KB average), medians of %d runs\n",
                kCandidates, int(sessions.size()), serial, double(photoBytes) / 1e6, photoBytes / serial / 1024, kRuns);
    std::printf("export (confirmation to closing box)       %8.1f ms\n", median(exports));
    std::printf("zip -r -n .jpg of the same files           %8.1f ms\n", median(zips));
    std::printf("export / zip                               %8.2f     (goal <= 1.5)\n", median(exports) / median(zips));
    const auto report = [](const char* into, const MergeTimes& times) {
        std::printf("merge into %s:\n", into);
        std::printf("  merge (work folder to photo files)       %8.1f ms\n", median(times.merges));
        std::printf("  unzip of the package                     %8.1f ms\n", median(times.unzips));
        std::printf("  row copy (INSERT ... SELECT per table)   %8.1f ms\n", median(times.rowCopies));
        std::printf("  merge / (unzip + row copy)               %8.2f     (goal <= 1.5)\n",
                    median(times.merges) / (median(times.unzips) + median(times.rowCopies)));
    };
    report("a fresh program folder", fresh);
    report("a site of 30,000 candidates", intoSite);
    return 0;
}
