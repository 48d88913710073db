// Times the automatic comparison over a site of distinct photos of realistic
// sizes, with the real face component: every candidate has its own
// registration photo (an ID-style portrait of about 60 KB) and one on-site
// photo (a door photo of 1 to 8 MP, the face a part of the frame), each a
// file of its own made from the face fixtures (cropped, scaled, lit and
// placed differently). The files are made once into a cache folder of the
// build and linked into the site; before each run their pages are dropped
// from the page cache, as a site's photos are not in memory when a run starts.
//
// The reference in the same run is the same pass comparing one photo at a
// time, as a pass without workers runs: its one component object then
// spreads each comparison over the cores through OpenCV's own pool, so the
// reference already keeps several cores busy, and the ratio is what comparing
// several photos at once gains over that, not over a single core. The figures are the
// concurrent run's time, its ratio to the reference, the cores each kept
// busy, and whether both left the same scores.
//
//   bench_auto_comparison [photos] [workers]     (3000 photos, one worker per core)
#include "TimedFaceCheck.h"
#include "core/shell/ui/Startup.h"
#include "core/stamps/CEncrypt.h"
#include "core/stamps/RecordStamps.h"
#include "core/stamps/StampConstants.h"
#include "support/SampleProgram.h"
#include "verification/AutoComparison.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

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
// Door photos of 1, 2, 4 and 8 MP in turn.
const double kOnsitePixels[] = {1e6, 2e6, 4e6, 8e6};

const fs::path kFaces = fs::path(CANDICAM_SOURCE_DIR) / "tests" / "data" / "faces";
// Bump when the photos are made differently.
const fs::path kCache = fs::path(CANDICAM_BENCH_CACHE) / "auto-comparison-v2";

bool fail(const QString& text)
{
    std::fprintf(stderr, "%s\n", qPrintable(text));
    return false;
}

cv::Mat fixture(const char* name)
{
    static std::mutex mutex;
    static std::map<std::string, cv::Mat> loaded;
    std::lock_guard lock(mutex);
    cv::Mat& picture = loaded[name];
    if (picture.empty())
        picture = cv::imread((kFaces / name).string());
    return picture;
}

// The face photo cropped by a few per cent at a place of its own, lit
// differently.
cv::Mat varied(const cv::Mat& face, std::mt19937& random)
{
    std::uniform_real_distribution<double> keep(0.88, 1.0), light(-18, 18), contrast(0.9, 1.1);
    const int w = int(face.cols * keep(random)), h = int(face.rows * keep(random));
    std::uniform_int_distribution<int> x(0, face.cols - w), y(0, face.rows - h);
    cv::Mat out;
    face(cv::Rect(x(random), y(random), w, h)).convertTo(out, -1, contrast(random), light(random));
    return out;
}

// A door photo of about `pixels` pixels (4:3): a textured wall, the face
// photo filling about half the frame's height at a place of its own.
cv::Mat doorPhoto(const cv::Mat& face, double pixels, std::mt19937& random)
{
    const int height = int(std::sqrt(pixels * 3 / 4)), width = height * 4 / 3;
    cv::Mat small(12, 16, CV_8UC3);
    cv::randu(small, 60, 200);
    cv::Mat frame;
    cv::resize(small, frame, cv::Size(width, height), 0, 0, cv::INTER_CUBIC);
    cv::Mat noise(frame.size(), CV_8UC3);
    cv::randn(noise, 0, 6);
    frame += noise;
    const cv::Mat person = varied(face, random);
    std::uniform_real_distribution<double> share(0.45, 0.6);
    const double scale = height * share(random) / person.rows;
    cv::Mat scaled;
    cv::resize(person, scaled, cv::Size(), scale, scale, scale < 1 ? cv::INTER_AREA : cv::INTER_CUBIC);
    std::uniform_int_distribution<int> x(0, width - scaled.cols), y(0, height - scaled.rows);
    scaled.copyTo(frame(cv::Rect(x(random), y(random), scaled.cols, scaled.rows)));
    return frame;
}

// An ID-style registration portrait, 358x441: the whole face photo, scaled to
// fit, on a plain light background (a crop to the portrait's shape would cut
// the face off the narrow fixtures, which no registration photo does).
cv::Mat registrationPhoto(const cv::Mat& face, std::mt19937& random)
{
    const cv::Mat person = varied(face, random);
    const cv::Size size(358, 441);
    const double scale = std::min(double(size.width) / person.cols, double(size.height) / person.rows);
    cv::Mat scaled;
    cv::resize(person, scaled, cv::Size(), scale, scale, scale < 1 ? cv::INTER_AREA : cv::INTER_CUBIC);
    cv::Mat portrait(size, CV_8UC3, cv::Scalar(235, 235, 235));
    scaled.copyTo(
        portrait(cv::Rect((size.width - scaled.cols) / 2, size.height - scaled.rows, scaled.cols, scaled.rows)));
    return portrait;
}

fs::path cachedRegistration(int i)
{
    return kCache / ("registration-" + std::to_string(i) + ".jpg");
}

fs::path cachedOnsite(int i)
{
    return kCache / ("onsite-" + std::to_string(i) + ".jpg");
}

// Makes the photos the cache does not hold yet, on every core.
bool fillCache(int photos)
{
    std::error_code error;
    fs::create_directories(kCache, error);
    std::atomic<int> next{0}, made{0};
    std::atomic<bool> ok{true};
    auto work = [&] {
        for (int i = next++; i < photos && ok; i = next++) {
            if (fs::exists(cachedRegistration(i)) && fs::exists(cachedOnsite(i)))
                continue;
            std::mt19937 random(std::uint32_t(i) * 2654435761u);
            const Pair& pair = kPairs[i % kPairCount];
            const fs::path registration = cachedRegistration(i), onsite = cachedOnsite(i);
            const fs::path partial = kCache / ("partial-" + std::to_string(i) + ".jpg");
            if (!cv::imwrite(registration.string(), registrationPhoto(fixture(pair.registration), random),
                             {cv::IMWRITE_JPEG_QUALITY, 90})
                || !cv::imwrite(partial.string(),
                                doorPhoto(fixture(pair.onsite), kOnsitePixels[(i / kPairCount) % 4], random),
                                {cv::IMWRITE_JPEG_QUALITY, 90})) {
                ok = false;
                return;
            }
            std::error_code error;
            fs::rename(partial, onsite, error); // whole files only
            if (error)
                ok = false;
            ++made;
        }
    };
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < std::max(1u, std::thread::hardware_concurrency()); ++t)
        threads.emplace_back(work);
    for (std::thread& thread : threads)
        thread.join();
    if (made > 0)
        std::printf("made %d photo pairs in %s\n", made.load(), kCache.c_str());
    return ok || fail(QStringLiteral("cannot write the photos into %1").arg(QString::fromStdString(kCache.string())));
}

// Drops a file's pages from the page cache.
void dropFromCache(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd < 0)
        return;
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

// A program folder with `photos` candidates, each with one on-site photo.
bool buildSite(const core::ProgramTree& tree, core::AppContext& context, int photos, QStringList* files)
{
    QDir().mkpath(tree.paizhaoDir() + QStringLiteral("/S1"));
    QDir().mkpath(tree.picDir());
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
        const QString stuNo = QStringLiteral("26%1").arg(i, 6, 10, QLatin1Char('0'));
        const QString pic = tree.picDir() + u'/' + stuNo + QStringLiteral(".jpg");
        const QString shotName = QStringLiteral("07-%1.jpg").arg(10000000 + i);
        const QString shot = tree.paizhaoDir() + QStringLiteral("/S1/") + shotName;
        std::error_code error;
        fs::create_hard_link(cachedRegistration(i), QFile::encodeName(pic).toStdString(), error);
        if (!error)
            fs::create_hard_link(cachedOnsite(i), QFile::encodeName(shot).toStdString(), error);
        if (error)
            return fail(QString::fromStdString(error.message()));
        files->append({pic, shot});
        const auto mark = core::RegistrationPhotoMark::make(encrypt, pic, stuNo);
        if (!mark)
            return fail(QStringLiteral("mark"));
        const QString time = QStringLiteral("2026-12-14 %1:%2:%3")
                                 .arg(8 + i / 3600, 2, 10, QLatin1Char('0'))
                                 .arg(i / 60 % 60, 2, 10, QLatin1Char('0'))
                                 .arg(i % 60, 2, 10, QLatin1Char('0'));
        if (!db.exec(QStringLiteral("INSERT INTO student(stu_no, cls_no, stu_name, stu_pic, PhotoMark, stu_status) "
                                    "VALUES(?, 'S1', '考生', ?, ?, 4)"),
                     {stuNo, stuNo + QStringLiteral(".jpg"), *mark})
            || !db.exec(QStringLiteral("INSERT INTO photo(stu_no, photo_time, photo_name) VALUES(?, ?, ?)"),
                        {stuNo, time, shotName}))
            return fail(db.lastError());
    }
    return transaction.commit() || fail(db.lastError());
}

double processCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + now.tv_nsec / 1e9;
}

struct Timed {
    double seconds = 0;
    double cpuSeconds = 0;
    double compareSeconds = 0; // inside FaceCompare, summed over the workers
    verification::AutoComparisonResult result;
    QStringList scores;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int photos = argc > 1 ? std::max(kPairCount, atoi(argv[1])) : 3000;
    const int workers = argc > 2 ? std::max(1, atoi(argv[2])) : verification::AutoComparison::defaultWorkers();
    const QString program = QStringLiteral(CANDICAM_PROGRAM_DIR);
    if (!fillCache(photos))
        return 1;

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
    QStringList files;
    if (!buildSite(tree, *context, photos, &files))
        return 1;

    auto timedRun = [&](int runWorkers) {
        context->database->exec(QStringLiteral("UPDATE photo SET Similarity=NULL, Mark_Similarity=NULL"));
        for (const QString& file : files)
            dropFromCache(file);
        Timed timed;
        bench::TimedFaceCheck::reset();
        const double cpuStart = processCpuSeconds();
        QElapsedTimer timer;
        timer.start();
        verification::AutoComparison comparison(*context->database, tree, context->settings, runWorkers);
        int seen = 0;
        timed.result = comparison.run([&](int position, int) { seen = position; });
        timed.seconds = timer.nsecsElapsed() / 1e9;
        timed.cpuSeconds = processCpuSeconds() - cpuStart;
        timed.compareSeconds = bench::TimedFaceCheck::faceCompareSeconds();
        if (seen != photos)
            std::fprintf(stderr, "the run reached photo %d of %d\n", seen, photos);
        const auto rows = context->database->query(
            QStringLiteral("SELECT p.photo_id, p.Similarity, p.Mark_Similarity, s.stu_status FROM photo p "
                           "JOIN student s ON s.stu_no = p.stu_no ORDER BY p.photo_id"));
        for (const QVariantList& row : rows->values)
            timed.scores.append(row[0].toString() + u' ' + row[1].toString() + u' ' + row[2].toString() + u' '
                                + row[3].toString());
        return timed;
    };

    double load[3] = {};
    getloadavg(load, 3);
    std::printf("automatic comparison of %d distinct photo pairs (on-site 1-8 MP, registration ~60 KB), real "
                "component, %d usable cores, load average %.1f at the start\n",
                photos, QThread::idealThreadCount(), load[0]);
    const Timed single = timedRun(1);
    const Timed several = timedRun(workers);
    getloadavg(load, 3);
    if (single.result.end != verification::AutoComparisonResult::End::Finished)
        return fail(single.result.message()), 1;
    if (several.result.end != verification::AutoComparisonResult::End::Finished)
        return fail(several.result.message()), 1;

    auto print = [&](const char* what, const Timed& timed) {
        std::printf("  %-40s %7.1f s  %5.1f photos/s  %4.2f cores busy  %5.1f CPU ms per photo  FaceCompare %.1f ms "
                    "per call\n",
                    what, timed.seconds, photos / timed.seconds, timed.cpuSeconds / timed.seconds,
                    timed.cpuSeconds * 1000 / photos, timed.compareSeconds * 1000 / photos);
    };
    print("one photo at a time, over OpenCV's pool:", single);
    char label[64];
    std::snprintf(label, sizeof label, "%d photos at once, a worker each:", workers);
    print(label, several);
    std::printf("  ratio to one photo at a time (%.1f cores busy): %.2f (goal >= 3)\n",
                single.cpuSeconds / single.seconds, single.seconds / several.seconds);
    std::printf("  concurrent time for 3000 photos at this rate: %.0f s (goal <= 180 s)\n",
                several.seconds / photos * 3000);
    std::printf("  scores, marks and verdicts equal to the one-photo-at-a-time run: %s\n",
                several.scores == single.scores ? "yes" : "NO");
    std::printf("  end text: %s\n", qPrintable(several.result.message()));
    std::printf("  load average at the end %.1f\n", load[0]);
    return several.scores == single.scores ? 0 : 1;
}
