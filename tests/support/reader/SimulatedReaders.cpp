#include "support/reader/SimulatedReaders.h"

#include "support/TempFolder.h"

#include "ReaderScript.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <termios.h>
#include <unistd.h>

namespace testsupport {

namespace {

// Scripts are read from files: the text goes to a folder of its own first.
bool loadScriptText(const std::string& text, readersim::ReaderScript* script, std::string* error)
{
    const TempFolder folder("simulated-reader");
    const std::string path = folder.file("script.txt");
    std::ofstream(path, std::ios::binary) << text;
    return readersim::loadScript(path, script, error);
}

// A pseudo-terminal write goes to the other side's queue whole or not at
// all for the sizes a reader sends; a short write is a broken test set-up.
void writeAll(int fd, const std::vector<std::uint8_t>& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN) {
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, 1000);
            continue;
        }
        std::perror("simulated reader: write");
        return;
    }
}

} // namespace

struct SimulatedReaders::Reader::State {
    readersim::ReaderScript script;
};

SimulatedReaders::Reader::~Reader()
{
    if (m_slave >= 0)
        ::close(m_slave);
    if (m_master >= 0)
        ::close(m_master);
}

SimulatedReaders::SimulatedReaders() = default;
SimulatedReaders::~SimulatedReaders() = default;

SimulatedReaders::Reader* SimulatedReaders::addReader(const std::string& script, std::string* error)
{
    std::string problem;
    auto reader = std::unique_ptr<Reader>(new Reader);
    reader->m_state = std::make_unique<Reader::State>();
    if (!loadScriptText(script, &reader->m_state->script, &problem)) {
        if (error)
            *error = problem;
        return nullptr;
    }
    reader->m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char name[128];
    if (reader->m_master < 0 || ::grantpt(reader->m_master) != 0 || ::unlockpt(reader->m_master) != 0
        || ::ptsname_r(reader->m_master, name, sizeof name) != 0) {
        if (error)
            *error = "no pseudo-terminal";
        return nullptr;
    }
    // Held open here as reader-sim does: the terminal keeps its settings
    // between the link's opens and the reader's side never sees a hang-up.
    reader->m_slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (reader->m_slave < 0) {
        if (error)
            *error = "cannot open the terminal side";
        return nullptr;
    }
    termios settings{};
    ::tcgetattr(reader->m_slave, &settings);
    ::cfmakeraw(&settings);
    ::tcsetattr(reader->m_slave, TCSANOW, &settings);
    ::fcntl(reader->m_master, F_SETFL, ::fcntl(reader->m_master, F_GETFL) | O_NONBLOCK);
    reader->m_devicePath = name;
    m_readers.push_back(std::move(reader));
    return m_readers.back().get();
}

void SimulatedReaders::takeCommands()
{
    for (auto& reader : m_readers) {
        // A poll on a terminal first delivers what its other side wrote, so
        // a command the port sent before waiting is seen here.
        for (;;) {
            pollfd p{reader->m_master, POLLIN, 0};
            if (::poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN))
                break;
            std::uint8_t chunk[4096];
            const ssize_t n = ::read(reader->m_master, chunk, sizeof chunk);
            if (n <= 0)
                break;
            reader->m_pending.insert(reader->m_pending.end(), chunk, chunk + n);
        }
        for (const readersim::ReceivedCommand& received : readersim::takeCommands(reader->m_pending)) {
            reader->m_log.push_back(readersim::commandLogLine(received));
            int delayMs = 0;
            auto bytes =
                readersim::answerCommand(reader->m_state->script, received.command, received.checksumGood, &delayMs);
            // One command at a time, as a reader does: an answer waits for
            // the one before it.
            std::int64_t start = m_now;
            if (!reader->m_answers.empty())
                start = std::max(start, reader->m_answers.back().dueMs);
            reader->m_answers.push_back({start + delayMs, std::move(bytes)});
        }
    }
}

SimulatedReaders::Reader* SimulatedReaders::nextAnswer() const
{
    Reader* next = nullptr;
    for (const auto& reader : m_readers) {
        if (!reader->m_answers.empty() && (!next || reader->m_answers.front().dueMs < next->m_answers.front().dueMs))
            next = reader.get();
    }
    return next;
}

int SimulatedReaders::waitUntil(pollfd& p, std::int64_t deadlineMs)
{
    ++m_waits;
    for (;;) {
        takeCommands();
        p.revents = 0;
        const int ready = ::poll(&p, 1, 0);
        if (ready != 0)
            return ready;
        Reader* next = nextAnswer();
        if (!next || next->m_answers.front().dueMs > deadlineMs) {
            m_now = std::max(m_now, deadlineMs);
            return 0;
        }
        Reader::Answer answer = std::move(next->m_answers.front());
        next->m_answers.erase(next->m_answers.begin());
        m_now = std::max(m_now, answer.dueMs);
        writeAll(next->m_master, answer.bytes);
    }
}

} // namespace testsupport
