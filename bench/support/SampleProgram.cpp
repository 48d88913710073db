/*
 * Builds a sample program folder for the benchmarks. DatabaseMaker lays out the folder and its
 * database from the sample deployment JSON, and package-reader is then symlinked beside it.
 * openSampleProgramFolder repeats that step and then opens the folder through Startup::prepare.
 */
#include "support/SampleProgram.h"

#include "core/deploy/DatabaseMaker.h"

#include <QFile>

#include <cstdio>

namespace bench {

bool makeSampleProgramFolder(const core::ProgramTree& tree)
{
    QString error;
    if (!core::DatabaseMaker(tree).make(
            QStringLiteral(CANDICAM_SOURCE_DIR "/tools/make-database/deployment-sample.json"), &error)) {
        std::fprintf(stderr, "program folder: %s\n", qPrintable(error));
        return false;
    }
    // The helper programs the build lays out beside the program.
    if (!QFile::link(QStringLiteral(CANDICAM_PROGRAM_DIR "/package-reader"),
                     tree.root() + QStringLiteral("/package-reader"))) {
        std::fprintf(stderr, "program folder: no package-reader\n");
        return false;
    }
    return true;
}

std::unique_ptr<core::AppContext> openSampleProgramFolder(const core::ProgramTree& tree)
{
    if (!makeSampleProgramFolder(tree))
        return nullptr;
    QString error;
    auto context = core::Startup::prepare(tree, &error);
    // When prepare fails, the error is printed and the null context is still returned, so callers
    // only need to test the pointer.
    if (!context)
        std::fprintf(stderr, "start-up: %s\n", qPrintable(error));
    return context;
}

} // namespace bench
