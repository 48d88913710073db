// Times the automatic comparison over a site built from the face fixtures:
// every candidate has a registration photo and one on-site photo (a pair of
// the fixture photos, the same person or two people), the real face
// component scores them. Prints the run time, the time per photo at a tenth
// of the site (linearity), and the ratio of the run to the time spent in
// FaceCompare within that run (a timing stand-in forwards each call to the
// real component).
//
//   bench_auto_comparison [photos]     (3000 by default)
#include "TimedFaceCheck.h"
#include "core/shell/ui/Startup.h"
#include "core/stamps/CEncrypt.h"
#include "core/stamps/RecordStamps.h"
#include "core/stamps/StampConstants.h"
#include "support/SampleProgram.h"
#include "verification/AutoComparison.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

struct Pair {
    const char* registration;
    const char* onsite;
};

// Three pairs of one person, two of two people.
const Pair kPairs[] = {
    {"obama.jpg", "obama2.jpg"}, {"obama2.jpg", "obama3.jpg"}, {"biden.jpg", "biden2.jpg"},
    {"obama.jpg", "biden.jpg"},  {"biden2.jpg", "obama3.jpg"},
};
constexpr int kPairCount = int(std::size(kPairs));

bool fail(const QString& text)
{
    std::fprintf(stderr, "%s\n", qPrintable(text));
    return false;
}

// A program folder with `photos` candidates, each with one on-site photo.
// Photo files are hard links of one copy of each fixture.
bool buildSite(const core::ProgramTree& tree, core::AppContext& context, int photos)
{
    const QString faces = QStringLiteral(CANDICAM_SOURCE_DIR "/tests/data/faces/");
    const QString originals = tree.root() + QStringLiteral("/originals/");
    QDir().mkpath(originals);
    QDir().mkpath(tree.paizhaoDir() + QStringLiteral("/S1"));
    QDir().mkpath(tree.picDir());
    for (const char* name : {"obama.jpg", "obama2.jpg", "obama3.jpg", "biden.jpg", "biden2.jpg"}) {
        if (!QFile::copy(faces + QLatin1String(name), originals + QLatin1String(name)))
            return fail(QStringLiteral("cannot copy %1").arg(QLatin1String(name)));
    }

    const auto constants = core::StampConstants::fromSettings(context.settings);
    if (!constants)
        return fail(QStringLiteral("stamp constants"));
    core::CEncrypt encrypt(*constants);
    core::db::Database& db = *context.database;
    db.exec(QStringLiteral("DELETE FROM unit"));
    if (!db.exec(QStringLiteral("INSERT INTO unit(examunit_no, examunit_name, DefaultSim) VALUES('3201', 'bench', 60)"))
        || !db.exec(QStringLiteral("INSERT INTO class(cls_no, cls_name, cls_enable) VALUES('S1', 'S1', 1)")))
        return fail(db.lastError());

    core::db::Transaction transaction(db);
    for (int i = 0; i < photos; ++i) {
        const Pair& pair = kPairs[i % kPairCount];
        const QString stuNo = QStringLiteral("26%1").arg(i, 6, 10, QLatin1Char('0'));
        const QString pic = stuNo + QStringLiteral(".jpg");
        const QString shot = QStringLiteral("07-%1.jpg").arg(10000000 + i);
        std::error_code error;
        fs::create_hard_link(QFile::encodeName(originals + QLatin1String(pair.registration)).toStdString(),
                             QFile::encodeName(tree.picDir() + u'/' + pic).toStdString(), error);
        if (!error)
            fs::create_hard_link(QFile::encodeName(originals + QLatin1String(pair.onsite)).toStdString(),
                                 QFile::encodeName(tree.paizhaoDir() + QStringLiteral("/S1/") + shot).toStdString(),
                                 error);
        if (error)
            return fail(QString::fromStdString(error.message()));
        const auto mark = core::RegistrationPhotoMark::make(encrypt, tree.picDir() + u'/' + pic, stuNo);
        if (!mark)
            return fail(QStringLiteral("mark"));
        const QString time = QStringLiteral("2026-12-14 %1:%2:%3")
                                 .arg(8 + i / 3600, 2, 10, QLatin1Char('0'))
                                 .arg(i / 60 % 60, 2, 10, QLatin1Char('0'))
                                 .arg(i % 60, 2, 10, QLatin1Char('0'));
        if (!db.exec(QStringLiteral("INSERT INTO student(stu_no, cls_no, stu_name, stu_pic, PhotoMark, stu_status) "
                                    "VALUES(?, 'S1', '考生', ?, ?, 4)"),
                     {stuNo, pic, *mark})
            || !db.exec(QStringLiteral("INSERT INTO photo(stu_no, photo_time, photo_name) VALUES(?, ?, ?)"),
                        {stuNo, time, shot}))
            return fail(db.lastError());
    }
    return transaction.commit() || fail(db.lastError());
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int photos = argc > 1 ? std::max(kPairCount, atoi(argv[1])) : 3000;
    const QString program = QStringLiteral(CANDICAM_PROGRAM_DIR);

    QTemporaryDir dir;
    core::ProgramTree tree(dir.path());
    QString error;
    if (!bench::makeSampleProgramFolder(tree))
        return 1;
    QFile::copy(program + QStringLiteral("/haarcascade_frontalface_alt.xml"), tree.cascadeFile());
    // The real component of the build, behind the timing stand-in.
    try {
        bench::TimedFaceCheck::installInto(QFile::encodeName(tree.root()).toStdString(),
                                           QFile::encodeName(program).toStdString());
    } catch (const std::exception& failure) {
        return fail(QString::fromLocal8Bit(failure.what())), 1;
    }
    auto context = core::Startup::prepare(tree, &error);
    if (!context)
        return fail(error), 1;
    if (!buildSite(tree, *context, photos))
        return 1;

    // The run over a tenth of the site (the later photos removed), then the whole.
    auto timedRun = [&](int count, verification::AutoComparisonResult* result) {
        bench::TimedFaceCheck::reset();
        QElapsedTimer timer;
        timer.start();
        verification::AutoComparison comparison(*context->database, tree, context->settings);
        int seen = 0;
        *result = comparison.run([&](int, int total) { seen = total; });
        if (seen != count)
            std::fprintf(stderr, "run saw %d photos, expected %d\n", seen, count);
        return timer.nsecsElapsed() / 1e9;
    };
    verification::AutoComparisonResult result;
    const int tenth = std::max(1, photos / 10);
    const auto saved =
        context->database->query(QStringLiteral("SELECT photo_id, stu_no, photo_time, photo_name FROM photo"));
    context->database->exec(QStringLiteral("DELETE FROM photo WHERE photo_id > ?"), {tenth});
    const double tenthSeconds = timedRun(tenth, &result);
    context->database->exec(QStringLiteral("DELETE FROM photo"));
    {
        core::db::Transaction transaction(*context->database);
        for (const QVariantList& row : saved->values)
            context->database->exec(
                QStringLiteral("INSERT INTO photo(photo_id, stu_no, photo_time, photo_name) VALUES(?,?,?,?)"), row);
        transaction.commit();
    }
    const double seconds = timedRun(photos, &result);
    if (result.end != verification::AutoComparisonResult::End::Finished)
        return fail(result.message()), 1;

    std::printf("automatic comparison of %d photos (real component): %.1f s (goal < 180 s for 3000)\n", photos,
                seconds);
    std::printf("  per photo: %.1f ms over %d photos, %.1f ms over all %d (linear when equal)\n",
                tenthSeconds * 1000 / tenth, tenth, seconds * 1000 / photos, photos);
    const double compareSeconds = bench::TimedFaceCheck::faceCompareSeconds();
    std::printf("  FaceCompare within the run: %.1f s over %lld calls, %.1f ms per call\n", compareSeconds,
                bench::TimedFaceCheck::calls(), compareSeconds * 1000 / std::max(1LL, bench::TimedFaceCheck::calls()));
    std::printf("  run / FaceCompare time: %.3f (goal < 1.10)\n", seconds / compareSeconds);
    std::printf("  end text: %s\n", qPrintable(result.message()));

    // The verdicts the real scores set, per pair.
    for (int p = 0; p < kPairCount; ++p) {
        const auto rows = context->database->query(
            QStringLiteral("SELECT s.stu_status, min(p.Similarity), max(p.Similarity), count(*) FROM student s "
                           "JOIN photo p ON p.stu_no = s.stu_no WHERE (CAST(substr(s.stu_no, 3) AS INTEGER) % ?) = ? "
                           "GROUP BY s.stu_status"),
            {kPairCount, p});
        for (const QVariantList& row : rows->values)
            std::printf("  %-10s vs %-10s similarity %s-%s -> stu_status %s for %s photos\n", kPairs[p].registration,
                        kPairs[p].onsite, qPrintable(row[1].toString()), qPrintable(row[2].toString()),
                        qPrintable(row[0].toString()), qPrintable(row[3].toString()));
    }
    return 0;
}
