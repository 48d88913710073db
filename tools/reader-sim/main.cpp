// reader-sim: a simulated ID-card reader on a pseudo-terminal.
//
//   reader-sim --script FILE [--log FILE] [--path-file FILE]
//
// Opens a pseudo-terminal and prints the path of its terminal side on
// standard output (and writes it to --path-file, replaced in one step, so
// that a test can wait for it). Answers every command frame that arrives
// as the script says (ReaderScript.h has its format); the script is read
// again whenever the file changes, so a card can be put on the reader and
// taken off while it runs. Every command received is logged as one line of
// hexadecimal bytes (command code, parameter, further bytes), for example
// "12 FF" or "61 FF 58"; a command with a wrong checksum is logged with
// "bad-checksum " in front. Ends on SIGTERM or SIGINT.

#include "ReaderScript.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t g_stop = 0;

void onStopSignal(int)
{
    g_stop = 1;
}

struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    bool operator==(const FileStamp& other) const
    {
        return device == other.device && inode == other.inode && size == other.size
            && modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
    }
};

FileStamp stampOf(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return {};
    return {info.st_dev, info.st_ino, info.st_size, info.st_mtim};
}

bool writeAll(int fd, const std::uint8_t* bytes, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n > 0) {
            bytes += n;
            size -= static_cast<std::size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, 100);
        } else {
            return false;
        }
    }
    return true;
}

void appendLog(const std::string& path, const std::string& line)
{
    if (path.empty())
        return;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    const std::string text = line + "\n";
    writeAll(fd, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    ::close(fd);
}

bool writePathFile(const std::string& path, const std::string& slave)
{
    const std::string temporary = path + ".tmp";
    FILE* file = std::fopen(temporary.c_str(), "w");
    if (!file)
        return false;
    const bool written = std::fprintf(file, "%s\n", slave.c_str()) > 0;
    return std::fclose(file) == 0 && written && std::rename(temporary.c_str(), path.c_str()) == 0;
}

int usage()
{
    std::fprintf(stderr, "usage: reader-sim --script FILE [--log FILE] [--path-file FILE]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    std::string scriptPath, logPath, pathFile;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (i + 1 >= argc)
            return usage();
        if (option == "--script")
            scriptPath = argv[++i];
        else if (option == "--log")
            logPath = argv[++i];
        else if (option == "--path-file")
            pathFile = argv[++i];
        else
            return usage();
    }
    if (scriptPath.empty())
        return usage();

    readersim::ReaderScript script;
    std::string error;
    if (!readersim::loadScript(scriptPath, &script, &error)) {
        std::fprintf(stderr, "reader-sim: %s\n", error.c_str());
        return 1;
    }
    FileStamp scriptStamp = stampOf(scriptPath);

    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        std::perror("reader-sim: pseudo-terminal");
        return 1;
    }
    char slaveName[128];
    if (::ptsname_r(master, slaveName, sizeof slaveName) != 0) {
        std::perror("reader-sim: ptsname");
        return 1;
    }
    // The simulator keeps the terminal side open itself: the terminal then
    // lives (and keeps its raw settings) between the client's opens, and the
    // controlling side never sees a hang-up.
    const int slave = ::open(slaveName, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) {
        std::perror("reader-sim: open terminal side");
        return 1;
    }
    termios settings{};
    ::tcgetattr(slave, &settings);
    ::cfmakeraw(&settings);
    ::tcsetattr(slave, TCSANOW, &settings);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);

    struct sigaction stop {};
    stop.sa_handler = onStopSignal;
    ::sigaction(SIGTERM, &stop, nullptr);
    ::sigaction(SIGINT, &stop, nullptr);

    std::printf("%s\n", slaveName);
    std::fflush(stdout);
    if (!pathFile.empty() && !writePathFile(pathFile, slaveName)) {
        std::perror("reader-sim: path file");
        return 1;
    }

    readersim::Bytes pending;
    while (!g_stop) {
        pollfd p{master, POLLIN, 0};
        const int ready = ::poll(&p, 1, 200);
        if (ready <= 0)
            continue;
        std::uint8_t chunk[4096];
        const ssize_t n = ::read(master, chunk, sizeof chunk);
        if (n <= 0) {
            if (n < 0 && errno != EAGAIN && errno != EINTR)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            continue;
        }
        pending.insert(pending.end(), chunk, chunk + n);

        for (const readersim::ReceivedCommand& received : readersim::takeCommands(pending)) {
            appendLog(logPath, readersim::commandLogLine(received));

            if (const FileStamp now = stampOf(scriptPath); !(now == scriptStamp)) {
                readersim::ReaderScript reloaded;
                if (readersim::loadScript(scriptPath, &reloaded, &error)) {
                    script = std::move(reloaded);
                    scriptStamp = now;
                } else {
                    std::fprintf(stderr, "reader-sim: %s (keeping the previous script)\n", error.c_str());
                }
            }
            int delayMs = 0;
            const readersim::Bytes reply =
                readersim::answerCommand(script, received.command, received.checksumGood, &delayMs);
            if (delayMs > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
            if (!reply.empty())
                writeAll(master, reply.data(), reply.size());
        }
    }
    ::close(slave);
    ::close(master);
    return 0;
}
