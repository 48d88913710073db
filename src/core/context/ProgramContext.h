#pragma once

#include "core/db/Database.h"
#include "core/environment/DataEnvironment.h"
#include "core/paths/ProgramTree.h"
#include "core/settings/DeploymentSettings.h"

#include <memory>

namespace core {

// What the logic of a run works with: the program folder, the deployment
// settings and the one shared connection to the main database. The windows
// receive it as part of AppContext (core/shell/ui/Startup.h).
struct ProgramContext {
    explicit ProgramContext(ProgramTree programTree)
        : tree(std::move(programTree))
    {
    }
    virtual ~ProgramContext() = default;
    ProgramContext(const ProgramContext&) = delete;
    ProgramContext& operator=(const ProgramContext&) = delete;

    ProgramTree tree;
    DeploymentSettings settings;
    // The shared connection, open for the whole run.
    std::unique_ptr<db::Database> database;
    // The data environment: named commands on the shared connection.
    std::unique_ptr<env::DataEnvironment> dataEnvironment;
    // The logged-in operator, as stored.
    QString loginUserNo;
    QString loginUserName;
};

} // namespace core
