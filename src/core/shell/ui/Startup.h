#pragma once

#include "core/db/Database.h"
#include "core/environment/DataEnvironment.h"
#include "core/paths/ProgramTree.h"
#include "core/settings/DeploymentSettings.h"
#include "core/shell/ui/WindowRegistry.h"

#include <functional>
#include <memory>

namespace core {

// What start-up hands to the rest of the program: the program folder, the
// deployment settings and the one shared connection to the main database.
struct AppContext {
    explicit AppContext(ProgramTree programTree)
        : tree(std::move(programTree))
    {
    }
    ProgramTree tree;
    DeploymentSettings settings;
    // The shared connection (Conn1), open for the whole run.
    std::unique_ptr<db::Database> database;
    // The data environment (DataEn1): named commands on the shared connection.
    std::unique_ptr<env::DataEnvironment> dataEnvironment;
    // The logged-in operator (gLoginUserNo, gLoginUserName), as stored.
    QString loginUserNo;
    QString loginUserName;
    // Every window by name. Declared last: its windows go before the
    // database they read.
    WindowRegistry windows{*this};
};

// The program's entry sequence: registration-photo folder, wait window,
// settings, database (opened, never created), schema upgrade, then the
// hand-over to the login window.
class Startup {
public:
    using ShowLogin = std::function<void(AppContext&)>;

    explicit Startup(ProgramTree tree);

    // On failure shows the critical box titled with the product title and
    // returns nullptr; the caller then ends the program.
    std::unique_ptr<AppContext> run(const ShowLogin& showLogin);

    // The same steps without any window, for tests and tools.
    static std::unique_ptr<AppContext> prepare(const ProgramTree& tree, QString* error);

private:
    ProgramTree m_tree;
};

} // namespace core
