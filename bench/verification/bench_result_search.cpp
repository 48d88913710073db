// Times what the operator waits for in the result windows of a large site:
// the result search window from its opening to its filled list, a search
// run again from its button, and the two statistics tables. The site has
// 30,000 candidates with 54,000 photo records (none, one, two or three a
// candidate); the same site at 3,000 candidates is measured in the same run
// as the reference, and the ratio printed (10 when the work grows linearly).
//
//   bench_result_search [candidates]     (30000 by default)
#include "core/db/Database.h"
#include "core/environment/DataEnvironment.h"
#include "core/shell/ui/Startup.h"
#include "support/SampleProgram.h"
#include "verification/ResultList.h"
#include "verification/Statistics.h"
#include "verification/ui/VerificationWindows.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Returns false so callers can write return fail(...) and chain it after a success test with ||,
// as the commit at the end of buildSite does.
bool fail(const QString& text)
{
    std::fprintf(stderr, "%s\n", qPrintable(text));
    return false;
}

// Takes its argument by value, so sorting leaves the caller's vector alone. Index size/2 is the
// upper middle for an even count; with nine runs it is the fifth smallest time.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Sessions of 1,000 candidates; candidate i has i % 5 of {0, 1, 2, 3, 3}
// photo records (1.8 on average), two of them taken in the same second.
bool buildSite(core::db::Database& db, int candidates, int* photoRows)
{
    // Indexed by i % 5, the pattern gives 9 photos per 5 candidates, so the 3,000-candidate
    // reference site gets 5,400 photo records.
    static const int kPhotos[] = {0, 1, 2, 3, 3};
    // All sessions, candidates and photos go in one transaction, committed together at the end.
    core::db::Transaction transaction(db);
    if (!transaction.active())
        return fail(db.lastError());
    // The result is not checked. IF EXISTS lets the statement succeed whether or not the sample
    // program has that index.
    db.exec(QStringLiteral("DROP INDEX IF EXISTS class_one_enabled"));
    *photoRows = 0;
    // Makes one session per started thousand: 3,000 candidates give K10 to K12, and 2,500
    // candidates give three sessions as well.
    for (int session = 0; session * 1000 < candidates; ++session) {
        if (!db.exec(QStringLiteral("INSERT INTO class(cls_no, cls_name, cls_enable) VALUES(?,?,1)"),
                     {QStringLiteral("K%1").arg(session + 10), QStringLiteral("第%1场").arg(session + 1)}))
            return fail(db.lastError());
    }
    for (int i = 0; i < candidates; ++i) {
        // A candidate number is 3201 followed by i padded to six digits, so i = 42 gives
        // 3201000042.
        const QString stuNo = QStringLiteral("3201%1").arg(i, 6, 10, QLatin1Char('0'));
        // This matches the session rows made above: i = 2500 falls in K12.
        const QString session = QStringLiteral("K%1").arg(i / 1000 + 10);
        // Status runs from -1 to 4, seat from 1 to 30, and room from 101 to 140, changing every 30
        // candidates. The id number suffix repeats every 10,000 candidates.
        if (!db.exec(QStringLiteral("INSERT INTO student(stu_no, cls_no, stu_name, stu_sex, stu_status, stu_seat, "
                                    "Test_Room, Exm_Subject, stu_pic, stu_id_no) VALUES(?,?,?,?,?,?,?,?,?,?)"),
                     {stuNo, session, QStringLiteral("考生%1").arg(i),
                      i % 2 ? QStringLiteral("男") : QStringLiteral("女"), i % 6 - 1, i % 30 + 1,
                      QStringLiteral("%1").arg(i / 30 % 40 + 101), QStringLiteral("计算机"),
                      stuNo + QStringLiteral(".jpg"),
                      QStringLiteral("32010119900101%1").arg(i % 10000, 4, 10, QLatin1Char('0'))}))
            return fail(db.lastError());
        for (int p = 0; p < kPhotos[i % 5]; ++p) {
            // The minute is p except that p = 2 reuses 1, so photos 1 and 2 both get 09:01:00.
            // Similarity stays within 0 to 100.
            const QString time = QStringLiteral("2026-12-14 09:%1:00").arg(p == 2 ? 1 : p, 2, 10, QLatin1Char('0'));
            if (!db.exec(QStringLiteral("INSERT INTO photo(stu_no, photo_time, photo_name, clipX, clipY, Similarity) "
                                        "VALUES(?,?,?,720,240,?)"),
                         {stuNo, time, QStringLiteral("%1_%2.jpg").arg(stuNo).arg(p), (i * 7 + p * 13) % 101}))
                return fail(db.lastError());
            ++*photoRows;
        }
    }
    return transaction.commit() || fail(db.lastError());
}

struct Figures {
    double open = 0;   // the window from its opening to its filled list
    double search = 0; // the search button, median
    double bySimilarity = 0;
    double byResult = 0;
    int rows = 0;
};

// Each call builds a fresh sample program in its own temporary folder, so the reference and the
// large site share no rows.
bool measure(int candidates, Figures* figures)
{
    QTemporaryDir dir;
    const core::ProgramTree tree(dir.path());
    auto context = bench::openSampleProgramFolder(tree);
    if (!context)
        return false;
    int photoRows = 0;
    if (!buildSite(*context->database, candidates, &photoRows))
        return false;
    verification::registerVerificationWindows(context->windows);

    QElapsedTimer timer;
    timer.start();
    // The timer covers the open call and one event pass, so work queued by the window to fill its
    // list is counted. The time is stored even when the open fails.
    QWidget* window = context->windows.open(QStringLiteral("Frmresultsearch"), false);
    QApplication::processEvents();
    figures->open = timer.nsecsElapsed() / 1e9;
    if (!window)
        return fail(QStringLiteral("the result search window did not open"));
    auto& list = verification::ResultList::of(*context->dataEnvironment);
    figures->rows = list.rows().recordCount();
    // A list shorter than the site means the window did not list every candidate, and the times
    // would not be comparable.
    if (figures->rows != candidates)
        return fail(QStringLiteral("listed %1 of %2 candidates").arg(figures->rows).arg(candidates));

    // The search button is found by its object name. It is pressed nine times, each press followed
    // by one event pass, and the median time is kept.
    auto* button = window->findChild<QAbstractButton*>(QStringLiteral("Command1"));
    std::vector<double> searches;
    for (int run = 0; run < 9; ++run) {
        timer.restart();
        button->click();
        QApplication::processEvents();
        searches.push_back(timer.nsecsElapsed() / 1e9);
    }
    figures->search = median(searches);
    window->close();

    core::env::Connection& connection = context->dataEnvironment->Conn1();
    std::vector<double> similarity;
    std::vector<double> result;
    QString error;
    // The two statistics run alternately nine times each on Conn1, with an empty string as their
    // second argument. Any error stops the measurement.
    for (int run = 0; run < 9; ++run) {
        timer.restart();
        if (!verification::statisticsBySimilarity(connection, QString(), &error))
            return fail(error);
        similarity.push_back(timer.nsecsElapsed() / 1e9);
        timer.restart();
        if (!verification::statisticsByResult(connection, QString(), &error))
            return fail(error);
        result.push_back(timer.nsecsElapsed() / 1e9);
    }
    figures->bySimilarity = median(similarity);
    figures->byResult = median(result);
    std::printf("%6d candidates, %6d photo records: window %.3f s, search %.3f s, statistics by similarity "
                "%.3f s, by result %.3f s\n",
                candidates, photoRows, figures->open, figures->search, figures->bySimilarity, figures->byResult);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    // Without a chosen platform the run uses offscreen, so it needs no display. A platform set by
    // the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // A given size is raised to at least 10, and a non-number reads as 0 and so becomes 10. The
    // reference is a tenth of it: 30000 gives 3000, and 15 gives 1.
    const int large = argc > 1 ? std::max(10, atoi(argv[1])) : 30000;
    const int reference = std::max(1, large / 10);

    Figures small;
    Figures big;
    // The reference site is measured first. Any failure ends the program with status 1 before
    // anything is compared.
    if (!measure(reference, &small) || !measure(large, &big))
        return 1;
    // A zero reference time yields 0 instead of a division by zero.
    const auto ratio = [](double a, double b) { return b > 0 ? a / b : 0; };
    std::printf("ratio %d / %d candidates (10 when linear): window %.1f, search %.1f, by similarity %.1f, "
                "by result %.1f\n",
                large, reference, ratio(big.open, small.open), ratio(big.search, small.search),
                ratio(big.bySimilarity, small.bySimilarity), ratio(big.byResult, small.byResult));
    std::printf("goal: the window at %d candidates within 1 s: %s\n", large, big.open <= 1.0 ? "met" : "missed");
    return 0;
}
