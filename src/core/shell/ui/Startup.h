#pragma once

#include "core/context/ProgramContext.h"
#include "core/paths/ProgramLock.h"
#include "core/shell/ui/WindowRegistry.h"

#include <functional>
#include <memory>

namespace core {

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

// What an earlier run may have left half done (a cleanup or a merge stopped
// after its commit, a photo save cut short): the subsystems that know it
// finish it. Handed in by the program, so that start-up links no subsystem;
// runs once the database is open and upgraded, before the login window.
using FinishInterrupted = std::function<void(ProgramContext&)>;

// The program's entry sequence: registration-photo folder, wait window,
// settings, database (opened, never created), schema upgrade, what an earlier
// run left half done, then the hand-over to the login window.
class Startup {
public:
    using ShowLogin = std::function<void(AppContext&)>;

    // Takes the program's lock on the folder, so that no other copy of the
    // program runs on it; nothing else happens before run().
    explicit Startup(ProgramTree tree, FinishInterrupted finishInterrupted = {});
    ~Startup();

    // On failure, the lock's included, shows the critical box titled with
    // the product title and returns nullptr; the caller then ends the program.
    std::unique_ptr<AppContext> run(const ShowLogin& showLogin);

    // The same steps without any window, for tests and tools.
    static std::unique_ptr<AppContext> prepare(const ProgramTree& tree, QString* error,
                                               const FinishInterrupted& finishInterrupted = {});

private:
    ProgramTree m_tree;
    FinishInterrupted m_finishInterrupted;
    std::unique_ptr<ProgramLock> m_lock;
    QString m_lockError;
};

} // namespace core
