/*
 * Runs reader-sim as a child process and talks to it only through files in a scratch folder: the
 * script it reads, the command log it writes, and a file in which it writes its terminal's path.
 * The constructor spawns the child and waits up to 10 s for that path. The destructor sends
 * SIGTERM and reaps the child.
 */
#include "support/reader/ReaderSimPeer.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace testsupport {

namespace {

void writeText(const std::string& path, const std::string& text)
{
    // Writing to a side file and renaming it replaces the script in one step, so the simulator
    // never reads half of it.
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
    }
    std::filesystem::rename(temporary, path);
}

} // namespace

ReaderSimPeer::ReaderSimPeer(const std::string& script)
{
    const std::string scriptPath = m_folder + "/script.txt";
    const std::string pathFile = m_folder + "/device.txt";
    writeText(scriptPath, script);

    const std::string program = CANDICAM_READER_SIM;
    std::vector<std::string> args = {program,       "--script", scriptPath, "--log", m_folder + "/commands.log",
                                     "--path-file", pathFile};
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output is discarded, while its standard error still reaches the test's.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    // posix_spawn runs the exact path, with no PATH search. On failure m_pid is -1 and
    // devicePath() stays empty.
    const int spawned = posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        m_pid = -1;
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream in(pathFile);
        std::string path;
        // A missing file or an empty first line means the simulator has not written the path yet,
        // so waiting goes on.
        if (in && std::getline(in, path) && !path.empty()) {
            m_devicePath = path;
            return;
        }
        int status = 0;
        // A child that exited early is reaped here, and clearing m_pid keeps the destructor from
        // signalling a pid that may already be reused.
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

ReaderSimPeer::~ReaderSimPeer()
{
    // After a time-out the child is still running, so it is stopped here too; the wait blocks
    // until it has exited.
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
    }
}

void ReaderSimPeer::setScript(const std::string& script)
{
    writeText(m_folder + "/script.txt", script);
}

std::vector<std::string> ReaderSimPeer::commandLog() const
{
    std::vector<std::string> lines;
    // A log that does not exist yet, for example just after clearLog, reads as no commands.
    std::ifstream in(m_folder + "/commands.log");
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

void ReaderSimPeer::clearLog()
{
    std::error_code ignored;
    // The error_code overload keeps a missing log from throwing.
    std::filesystem::remove(m_folder + "/commands.log", ignored);
}

} // namespace testsupport
