#pragma once

#include "platform/serial/SerialClock.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace testsupport {

// Simulated readers in the test's own process, on a clock of their own.
// Each sits on a pseudo-terminal and answers as a reader-sim script says
// (tools/reader-sim/ReaderScript.h has the format). Time stands still while
// a port reads what has arrived; when the port would wait, the readers take
// the commands that came in and the clock moves on to the next answer due,
// or to the port's deadline when none is. A time-out therefore costs no real
// time, and a delayed answer arrives exactly when the script says.
//
// Give it to the ports as their clock; the readers are served only while a
// port waits on it, in the calling thread.
class SimulatedReaders final : public platform::SerialClock {
public:
    class Reader;

    SimulatedReaders();
    ~SimulatedReaders() override;
    SimulatedReaders(const SimulatedReaders&) = delete;
    SimulatedReaders& operator=(const SimulatedReaders&) = delete;

    // Adds a reader answering by the script. Null when its terminal cannot
    // be made or the script is wrong (with the reason in *error).
    Reader* addReader(const std::string& script, std::string* error = nullptr);

    std::int64_t nowMs() override { return m_now; }
    int waitUntil(pollfd& p, std::int64_t deadlineMs) override;
    // How often a port waited on this clock.
    int waits() const { return m_waits; }

private:
    // Takes every command that arrived and schedules its answer.
    void takeCommands();
    // The reader whose answer is due first, or null.
    Reader* nextAnswer() const;

    std::int64_t m_now = 0;
    int m_waits = 0;
    std::vector<std::unique_ptr<Reader>> m_readers;
};

class SimulatedReaders::Reader {
public:
    ~Reader();
    // The terminal the reader answers on (a serial device for the link).
    const std::string& devicePath() const { return m_devicePath; }
    // The commands received so far, one per entry ("12 FF", "61 FF 58", ...).
    const std::vector<std::string>& commandLog() const { return m_log; }

private:
    friend class SimulatedReaders;
    struct Answer {
        std::int64_t dueMs;
        std::vector<std::uint8_t> bytes;
    };
    struct State;

    int m_master = -1;
    int m_slave = -1;
    std::string m_devicePath;
    std::vector<std::string> m_log;
    std::vector<std::uint8_t> m_pending;
    std::vector<Answer> m_answers;
    std::unique_ptr<State> m_state;
};

} // namespace testsupport
