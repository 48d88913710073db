#include "core/security/PasswordHash.h"

#include <QApplication>
#include <gtest/gtest.h>

// Password hashes of the delivered strength cost a noticeable fraction of a
// second each; the tests make and check many. Stored hashes carry their own
// count, so lowering it for new ones changes nothing else.
constexpr int kTestHashIterations = 1000;

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    core::PasswordHash::setIterations(kTestHashIterations);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
