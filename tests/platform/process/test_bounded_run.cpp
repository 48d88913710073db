/*
 * Checks that runBounded reports how a child program ended: a normal exit with its code, death by
 * signal, or failure to start. It also checks that a program which hangs or floods its output is
 * killed at its time limit, with only the allowed number of output bytes kept. Each case runs a
 * short /bin/sh script.
 */
#include "platform/process/BoundedRun.h"

#include <gtest/gtest.h>

using platform::BoundedRunResult;
using platform::runBounded;

namespace {

// Runs a script with "/bin/sh -c". By default the time limit is one minute and at most 1024 bytes
// of output are kept.
BoundedRunResult shell(const QString& script, int timeoutMs = 60000, qsizetype maxOutput = 1024)
{
    return runBounded(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script}, timeoutMs, maxOutput);
}

} // namespace

TEST(BoundedRun, EndsAreToldApart)
{
    const auto finished = shell(QStringLiteral("echo out; echo err >&2; exit 3"));
    EXPECT_EQ(finished.end, BoundedRunResult::End::Finished);
    EXPECT_EQ(finished.exitCode, 3);
    // Standard output and standard error come back together, in the order written.
    EXPECT_EQ(finished.output, QByteArray("out\nerr\n"));

    // $$ is the shell's own process, so the shell itself dies by the signal. SIGSEGV and SIGABRT
    // are both reported as Crashed.
    const auto crashed = shell(QStringLiteral("kill -SEGV $$"));
    EXPECT_EQ(crashed.end, BoundedRunResult::End::Crashed);

    const auto aborted = shell(QStringLiteral("kill -ABRT $$"));
    EXPECT_EQ(aborted.end, BoundedRunResult::End::Crashed);

    const auto missing = runBounded(QStringLiteral("/nonexistent/reader"), {}, 60000, 1024);
    EXPECT_EQ(missing.end, BoundedRunResult::End::NotStarted);
    EXPECT_FALSE(missing.error.isEmpty());
}

// A program that never ends, silent or writing without a pause, is killed
// at its time; only the first bytes of its output are kept.
TEST(BoundedRun, HangsAndFloodsAreCutOff)
{
    // exec makes sleep the process itself, so it is the sleep that is killed after 300 ms.
    const auto silent = shell(QStringLiteral("exec sleep 600"), 300);
    EXPECT_EQ(silent.end, BoundedRunResult::End::TimedOut);

    // With both outputs sent to /dev/null, the output closes while the process lives on. The run
    // is still reported as TimedOut.
    const auto closedOutput = shell(QStringLiteral("exec sleep 600 >/dev/null 2>&1"), 300);
    EXPECT_EQ(closedOutput.end, BoundedRunResult::End::TimedOut);

    const auto flood = shell(QStringLiteral("exec yes"), 500, 100);
    EXPECT_EQ(flood.end, BoundedRunResult::End::TimedOut);
    // yes writes "y\n" without end. A 100-byte cap keeps exactly 50 copies, and the run still ends
    // as TimedOut at 500 ms.
    EXPECT_EQ(flood.output, QByteArray("y\n").repeated(50));
}
