/*
 * Checks that shellAndWait waits for a program and returns its exit code. A program that cannot be
 * found gives started == false and an error text. Arguments reach the program as they are, with no
 * shell reading them.
 */
#include "platform/process/ShellAndWait.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using platform::shellAndWait;

TEST(ShellAndWait, ReturnsTheExitCodeOnceTheProgramEnds)
{
    EXPECT_EQ(shellAndWait(QStringLiteral("/bin/true"), {}).exitCode, 0);
    const auto result = shellAndWait(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("exit 7")});
    EXPECT_TRUE(result.started);
    EXPECT_EQ(result.exitCode, 7);
}

TEST(ShellAndWait, MissingProgramIsAFailureAndStartsNothing)
{
    const auto result = shellAndWait(QStringLiteral("/nonexistent/rar"), {QStringLiteral("a")});
    EXPECT_FALSE(result.started);
    EXPECT_FALSE(result.error.isEmpty());
}

TEST(ShellAndWait, ArgumentsAreNotInterpretedByAShell)
{
    QTemporaryDir dir;
    const QString marker = dir.filePath(QStringLiteral("marker"));
    // echo receives "x; touch …" as one argument. If a shell parsed it, touch would create the
    // marker.
    const auto result = shellAndWait(QStringLiteral("/bin/echo"), {QStringLiteral("x; touch ") + marker}, dir.path());
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_FALSE(QFile::exists(marker));
}
