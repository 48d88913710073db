#include "support/SampleProgram.h"

#include "core/deploy/DatabaseMaker.h"

#include <cstdio>

namespace bench {

bool makeSampleProgramFolder(const core::ProgramTree& tree)
{
    QString error;
    if (core::DatabaseMaker(tree).make(
            QStringLiteral(CANDICAM_SOURCE_DIR "/tools/make-database/deployment-sample.json"), &error))
        return true;
    std::fprintf(stderr, "program folder: %s\n", qPrintable(error));
    return false;
}

std::unique_ptr<core::AppContext> openSampleProgramFolder(const core::ProgramTree& tree)
{
    if (!makeSampleProgramFolder(tree))
        return nullptr;
    QString error;
    auto context = core::Startup::prepare(tree, &error);
    if (!context)
        std::fprintf(stderr, "start-up: %s\n", qPrintable(error));
    return context;
}

} // namespace bench
