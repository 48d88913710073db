/*
 * Builds a program folder from the sample deployment description with DatabaseMaker, links the
 * built package-reader beside it, and can then open it through Startup::prepare. Failures are
 * reported with ADD_FAILURE rather than thrown, so callers must check the result.
 */
#include "support/program/ProgramFolder.h"

#include "core/deploy/DatabaseMaker.h"

#include <QFile>
#include <gtest/gtest.h>

namespace testsupport {

bool makeDeliveredProgramFolder(const core::ProgramTree& tree, QString* initialPassword)
{
    core::DatabaseMaker maker(tree);
    QString error;
    if (!maker.make(QStringLiteral(CANDICAM_SOURCE_DIR "/tools/make-database/deployment-sample.json"), &error)) {
        ADD_FAILURE() << error.toStdString();
        return false;
    }
    // Filled only after the database was made, so it is left untouched on failure.
    if (initialPassword)
        *initialPassword = maker.initialAdminPassword();
    // The helper programs the build lays out beside the program.
    const QString reader = tree.root() + QStringLiteral("/package-reader");
    // A reader already present is kept, so laying out the same tree twice does not fail at the
    // link.
    if (!QFile::exists(reader) && !QFile::link(QStringLiteral(CANDICAM_PROGRAM_DIR "/package-reader"), reader)) {
        ADD_FAILURE() << "no package-reader in " << CANDICAM_PROGRAM_DIR;
        return false;
    }
    return true;
}

std::unique_ptr<core::AppContext> openDeliveredProgramFolder(const core::ProgramTree& tree, QString* initialPassword)
{
    if (!makeDeliveredProgramFolder(tree, initialPassword))
        return nullptr;
    QString error;
    auto context = core::Startup::prepare(tree, &error);
    if (!context)
        ADD_FAILURE() << error.toStdString();
    return context;
}

} // namespace testsupport
