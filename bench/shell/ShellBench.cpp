// What the operator waits for in the shell, on a large site set against a
// reference measured in the same run:
//
// - the head counts the main window reads every second on the user-interface
//   thread, at 30,000 candidates against the same read at 3,000;
// - the start-up of the program itself (build/program's Candicam, with every
//   window registered) to its login window painted on the screen, on a site
//   of 30,000 candidates with 84,000 photo files and on an empty site,
//   against a process that shows a bare Qt dialog. Each process is timed
//   from its start to the first paint of the window, a moment the process
//   itself stamps (a preloaded module, which then ends it): what it does
//   after the paint, up to its end, is not timed. The three start in turn,
//   round after round, and each gives its median.
//
//   bench_shell [candidates] [photo files]      (30000 and 84000 by default)
//
// The processes use the platform of the environment (offscreen when there is
// no display). The photo files are small: the start-up cost that grows with
// them is the number of entries, not their size.
#include "core/db/Database.h"
#include "core/db/Statement.h"
#include "core/shell/HeadCounts.h"
#include "core/shell/ui/Startup.h"
#include "support/SampleProgram.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {

constexpr int kStartRuns = 15;
constexpr int kCountReads = 300;
constexpr int kPhotosPerFolder = 6000;

bool fail(const QString& text)
{
    std::fprintf(stderr, "%s\n", qPrintable(text));
    return false;
}

// Lays out a program folder around a site's data: the program and what it
// loads from its folder, as the build lays them out (the program's folder is
// where its executable is, so the executable is copied).
bool layOutProgram(const core::ProgramTree& tree)
{
    const QDir built(QStringLiteral(CANDICAM_PROGRAM_DIR));
    for (const QFileInfo& entry : built.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        const QString name = entry.fileName();
        const QString target = tree.root() + u'/' + name;
        if (name == u"data" || name == u"tmp" || name == QFileInfo(tree.settingsFile()).fileName()
            || QFileInfo::exists(target))
            continue;
        const bool placed =
            name == u"Candicam" ? QFile::copy(entry.filePath(), target) : QFile::link(entry.filePath(), target);
        if (!placed)
            return fail(QStringLiteral("cannot place %1 in %2").arg(name, tree.root()));
    }
    return true;
}

// A site of `candidates` in sessions of 1,000, with realistic rows and a mix
// of statuses, and `photoFiles` photo files: one registration photo per
// candidate in data/pic, the rest on-site photos in data/paizhao/<session>.
bool buildSite(const core::ProgramTree& tree, int candidates, int photoFiles)
{
    auto context = bench::openSampleProgramFolder(tree);
    if (!context)
        return false;
    core::db::Database& db = *context->database;
    core::db::Transaction transaction(db);
    auto insert = db.prepare(QStringLiteral(
        "INSERT INTO student(stu_no, stu_sno, stu_name, stu_sex, stu_id_no, unit_no, unit_name, exm_no, stu_status, "
        "stu_pic, stu_picdir, cls_no, examunit_no, stu_seat, Exm_Subject, Test_Room, PhotoMark, Explain) "
        "VALUES(?, ?, '张小明', ?, ?, '3201', '南京市第一考区', '2026', ?, ?, '', ?, '3201', ?, '综合知识', ?, "
        "'0123456789abcdef0123456789abcdef', '')"));
    if (!insert)
        return fail(db.lastError());
    const int statuses[] = {4, 0, 0, 0, 1, 0, 3, 0, 2, 0};
    for (int i = 0; i < candidates; ++i) {
        const QString stuNo = QStringLiteral("26%1").arg(i, 8, 10, QLatin1Char('0'));
        const QString session = QStringLiteral("K%1").arg(i / 1000 + 1, 2, 10, QLatin1Char('0'));
        if (!insert->run({stuNo, stuNo, i % 2 ? QStringLiteral("男") : QStringLiteral("女"),
                          QStringLiteral("32010219900101%1").arg(i % 10000, 4, 10, QLatin1Char('0')), statuses[i % 10],
                          stuNo + QStringLiteral(".jpg"), session, i % 30 + 1,
                          QStringLiteral("第%1考场").arg(i / 30 + 1)}))
            return fail(db.lastError());
    }
    if (!transaction.commit())
        return fail(db.lastError());

    const QByteArray content(2048, 'j');
    auto writeFile = [&](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
    };
    const int registration = std::min(candidates, photoFiles);
    for (int i = 0; i < registration; ++i) {
        if (!writeFile(tree.picDir() + QStringLiteral("/26%1.jpg").arg(i, 8, 10, QLatin1Char('0'))))
            return fail(QStringLiteral("cannot write photos"));
    }
    for (int i = 0; i < photoFiles - registration; ++i) {
        const QString folder =
            tree.paizhaoDir() + QStringLiteral("/K%1").arg(i / kPhotosPerFolder + 1, 2, 10, QLatin1Char('0'));
        if (i % kPhotosPerFolder == 0 && !QDir().mkpath(folder))
            return fail(QStringLiteral("cannot make %1").arg(folder));
        if (!writeFile(folder + QStringLiteral("/212-%1.jpg").arg(10000000 + i)))
            return fail(QStringLiteral("cannot write photos"));
    }
    return layOutProgram(tree);
}

// Milliseconds per head-count read, the page cache warm as it is from the
// second tick of the main window on.
double headCountMs(const core::ProgramTree& tree)
{
    QString error;
    auto context = core::Startup::prepare(tree, &error);
    if (!context)
        return fail(error), -1;
    if (!core::HeadCounts::read(*context->database))
        return fail(context->database->lastError()), -1;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < kCountReads; ++i)
        core::HeadCounts::read(*context->database);
    return double(timer.nsecsElapsed()) / 1e6 / kCountReads;
}

// A measured process: the program to start and the class of the window
// whose first paint is timed.
struct Child {
    QString program;
    QByteArray window;
};

// The clock the preloaded module stamps the paint with, shared by every
// process of the machine.
qint64 monotonicNs()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Seconds from the start of a process to the first paint of its window, and
// to its end (which the operator does not wait for); negative when it failed.
struct StartTime {
    double painted = -1;
    double ended = -1;
};

StartTime startTime(const Child& child)
{
    QTemporaryDir stampDir;
    const QString stampFile = stampDir.filePath(QStringLiteral("painted"));
    // Its output is shown only when it failed (Qt's notes on the platform
    // would bury the figures).
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(CANDICAM_BENCH_DIR "/libbench_first_paint.so"));
    environment.insert(QStringLiteral("CANDICAM_BENCH_WINDOW"), QString::fromLatin1(child.window));
    environment.insert(QStringLiteral("CANDICAM_BENCH_PAINTED"), stampFile);
    process.setProcessEnvironment(environment);
    const qint64 started = monotonicNs();
    process.start(child.program, QStringList());
    const bool finished = process.waitForFinished(60000);
    const qint64 ended = monotonicNs();
    QFile stamp(stampFile);
    bool read = false;
    const qint64 painted = stamp.open(QIODevice::ReadOnly) ? stamp.readAll().trimmed().toLongLong(&read) : 0;
    if (!finished || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0 || !read
        || painted < started) {
        std::fputs(process.readAll().constData(), stderr);
        fail(QStringLiteral("%1 failed or showed no %2").arg(child.program, QString::fromLatin1(child.window)));
        return {};
    }
    return {double(painted - started) / 1e9, double(ended - started) / 1e9};
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

// The median times of the children, which start in turn round after round,
// so that a change in the machine's load falls on each of them alike.
QList<StartTime> medianStarts(const QList<Child>& children, int runs = kStartRuns)
{
    QList<QList<double>> painted(children.size());
    QList<QList<double>> ended(children.size());
    for (int round = 0; round < runs; ++round) {
        for (qsizetype i = 0; i < children.size(); ++i) {
            const StartTime time = startTime(children.at(i));
            if (time.painted < 0)
                return {};
            painted[i].append(time.painted);
            ended[i].append(time.ended);
        }
    }
    QList<StartTime> medians;
    for (qsizetype i = 0; i < children.size(); ++i)
        medians.append({median(painted.at(i)), median(ended.at(i))});
    return medians;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QCoreApplication app(argc, argv);
    const int candidates = argc > 1 ? std::max(1000, atoi(argv[1])) : 30000;
    const int photoFiles = argc > 2 ? std::max(0, atoi(argv[2])) : 84000;
    const int reference = candidates / 10;

    QTemporaryDir dir;
    const core::ProgramTree large(dir.filePath(QStringLiteral("large")));
    const core::ProgramTree small(dir.filePath(QStringLiteral("small")));
    const core::ProgramTree empty(dir.filePath(QStringLiteral("empty")));
    std::printf("building sites: %d candidates / %d photo files, %d / none, and an empty one ...\n", candidates,
                photoFiles, reference);
    std::fflush(stdout);
    if (!buildSite(large, candidates, photoFiles) || !buildSite(small, reference, 0)
        || !bench::makeSampleProgramFolder(empty) || !layOutProgram(empty))
        return 1;

    // Head counts.
    const double countLarge = headCountMs(large);
    const double countSmall = headCountMs(small);
    if (countLarge < 0 || countSmall < 0)
        return 1;
    std::printf("head counts at %d: %.3f ms per read; at %d: %.3f ms (x%.1f for x%.0f rows; target <= 5 ms)\n",
                candidates, countLarge, reference, countSmall, countLarge / countSmall, double(candidates) / reference);

    // Start-up. The first start after the data folder came walks its tree
    // once; every later start is what the operator waits for each day.
    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM", QStringLiteral("(display)"));
    const QByteArray login = "core::FrmLogin";
    auto program = [&](const core::ProgramTree& tree) {
        return Child{tree.root() + QStringLiteral("/Candicam"), login};
    };
    QFile::remove(large.dataDir() + QStringLiteral("/.owner-only"));
    const double first = startTime(program(large)).painted;
    const QList<StartTime> medians = medianStarts(
        {{QStringLiteral(CANDICAM_BENCH_DIR "/bench_bare_dialog"), "QDialog"}, program(large), program(empty)});
    if (first < 0 || medians.isEmpty())
        return 1;
    const double bare = medians.at(0).painted, startLarge = medians.at(1).painted, startEmpty = medians.at(2).painted;
    std::printf("start-up to the painted login window (platform %s, median of %d; the process's end, which is\n"
                "not timed, in brackets):\n",
                qPrintable(platform), kStartRuns);
    std::printf("  bare Qt dialog                        %.3f s              (%.3f s)\n", bare, medians.at(0).ended);
    std::printf("  empty site                            %.3f s  x%.2f of the bare dialog  (%.3f s)\n", startEmpty,
                startEmpty / bare, medians.at(2).ended);
    std::printf("  %6d candidates, %6d photo files  %.3f s  x%.2f of the bare dialog  (%.3f s)\n", candidates,
                photoFiles, startLarge, startLarge / bare, medians.at(1).ended);
    std::printf("  the same, first start of that data folder (walks the tree once): %.3f s  x%.2f\n", first,
                first / bare);
    return 0;
}
