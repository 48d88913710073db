#pragma once

#include "support/TempFolder.h"

#include <string>
#include <sys/types.h>
#include <vector>

namespace testsupport {

// reader-sim running as a process of its own: a simulated reader on a
// pseudo-terminal, answering as its script says (tools/reader-sim/
// ReaderScript.h has the format) and logging every command it received.
class ReaderSimPeer {
public:
    // Starts the simulator with the script text and waits until its
    // terminal exists; devicePath() is empty when that failed.
    explicit ReaderSimPeer(const std::string& script);
    ~ReaderSimPeer();
    ReaderSimPeer(const ReaderSimPeer&) = delete;
    ReaderSimPeer& operator=(const ReaderSimPeer&) = delete;

    // The terminal the reader answers on (a serial device for the link).
    const std::string& devicePath() const { return m_devicePath; }

    // Replaces the script; the simulator reads it before its next answer.
    void setScript(const std::string& script);

    // The commands received so far, one per entry ("12 FF", "61 FF 58", ...).
    std::vector<std::string> commandLog() const;
    // Forgets the commands logged so far.
    void clearLog();

private:
    // Script, command log and device path file; goes after the process.
    TempFolder m_scratch{"reader-sim"};
    std::string m_folder = m_scratch.path().string();
    std::string m_devicePath;
    pid_t m_pid = -1;
};

} // namespace testsupport
