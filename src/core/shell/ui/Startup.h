#pragma once

#include "core/context/ProgramContext.h"
#include "core/paths/ProgramLock.h"
#include "core/shell/ui/WindowRegistry.h"

#include <functional>
#include <memory>

namespace core {

class StartupAhead;

// What start-up hands to the rest of the program: the program context and
// the windows that work on it.
struct AppContext : ProgramContext {
    explicit AppContext(ProgramTree programTree)
        : ProgramContext(std::move(programTree))
    {
    }
    // Held by the program for its whole run (run() takes it): one workstation
    // per program folder.
    std::unique_ptr<ProgramLock> programLock;
    // Every window by name. A member of the derived part: its windows go
    // before the database they read.
    WindowRegistry windows{*this};
};

// The program's entry sequence: registration-photo folder, wait window,
// settings, database (opened, never created), schema upgrade, then the
// hand-over to the login window.
class Startup {
public:
    using ShowLogin = std::function<void(AppContext&)>;

    // Takes the program's lock on the folder, so that no other copy of the
    // program runs on it, and once it holds it starts the work done ahead of
    // its turn (StartupAhead). Made before the application object, that work
    // runs while Qt starts up; nothing of it is seen before run().
    explicit Startup(ProgramTree tree);
    // Waits for what the work ahead may still be removing.
    ~Startup();

    // On failure, the lock's included, shows the critical box titled with
    // the product title and returns nullptr; the caller then ends the program.
    std::unique_ptr<AppContext> run(const ShowLogin& showLogin);

    // The same steps without any window, for tests and tools.
    static std::unique_ptr<AppContext> prepare(const ProgramTree& tree, QString* error);

private:
    // prepare(), taking from ahead what it read before its turn.
    static std::unique_ptr<AppContext> prepare(const ProgramTree& tree, QString* error, StartupAhead* ahead);

    ProgramTree m_tree;
    std::unique_ptr<ProgramLock> m_lock;
    QString m_lockError;
    std::unique_ptr<StartupAhead> m_ahead;
};

} // namespace core
