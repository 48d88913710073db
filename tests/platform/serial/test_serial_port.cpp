#include "platform/serial/SerialDevices.h"
#include "platform/serial/SerialPort.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <poll.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

using platform::SerialPort;
using platform::SerialTimeouts;

namespace {

namespace fs = std::filesystem;

// A pseudo-terminal whose controlling side the test holds: what the test
// writes there arrives at the port, and the other way round.
struct PseudoTerminal {
    PseudoTerminal()
    {
        master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0) {
            char name[128];
            if (::ptsname_r(master, name, sizeof name) == 0)
                path = name;
        }
    }
    ~PseudoTerminal() { closeMaster(); }
    void closeMaster()
    {
        if (master >= 0)
            ::close(master);
        master = -1;
    }
    void send(const std::string& bytes)
    {
        ASSERT_EQ(::write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    int master = -1;
    std::string path;
};

// Short time-outs keep the waiting cases on the monotonic clock quick.
const SerialTimeouts kQuick{100, 300, 1, 300, 1};

long long millisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

// A clock that stands still while bytes are there to read and jumps to the
// deadline when none are: a time-out passes at once, and the time it ended
// at tells which time-out it was. A poll on a terminal delivers first what
// the other side has written, so bytes sent before the read are seen.
class JumpingClock final : public platform::SerialClock {
public:
    std::int64_t nowMs() override { return m_now; }
    int waitUntil(pollfd& p, std::int64_t deadlineMs) override
    {
        p.revents = 0;
        const int ready = ::poll(&p, 1, 0);
        if (ready == 0)
            m_now = std::max(m_now, deadlineMs);
        return ready;
    }

private:
    std::int64_t m_now = 0;
};

struct TempFolder {
    testsupport::TempFolder folder{"serial"};
    fs::path path = folder.path();
};

} // namespace

TEST(SerialDevices, DefaultListTakesTheThreeFamiliesInOrderAndNumbersNumerically)
{
    TempFolder dev;
    for (const char* name :
         {"ttyS10", "ttyS2", "ttyACM1", "ttyUSB0", "ttyUSB11", "ttyUSB3", "ttyS", "ttySx1", "tty0", "ttyAMA0"})
        std::ofstream(dev.path / name) << "";
    const auto devices = platform::defaultSerialDevices(dev.path.string());
    std::vector<std::string> names;
    for (const auto& device : devices)
        names.push_back(fs::path(device).filename().string());
    EXPECT_EQ(names, (std::vector<std::string>{"ttyUSB0", "ttyUSB3", "ttyUSB11", "ttyACM1", "ttyS2", "ttyS10"}));
    EXPECT_TRUE(platform::defaultSerialDevices((dev.path / "missing").string()).empty());
}

TEST(SerialDevices, ComNumbersOutsideTheListNameNoDevice)
{
    const std::vector<std::string> devices = {"/dev/a", "/dev/b"};
    EXPECT_EQ(platform::serialDevicePath(devices, 1), "/dev/a");
    EXPECT_EQ(platform::serialDevicePath(devices, 2), "/dev/b");
    for (int n : {0, -1, 3, 1000})
        EXPECT_EQ(platform::serialDevicePath(devices, n), "") << n;
}

TEST(SerialPort, OnlyAnExistingTerminalOpens)
{
    TempFolder folder;
    std::ofstream(folder.path / "plain") << "not a port";
    SerialPort port;
    EXPECT_FALSE(port.open((folder.path / "ttyUSB9").string(), 115200));
    EXPECT_FALSE(port.open((folder.path / "plain").string(), 115200));
    EXPECT_FALSE(port.open("", 115200));
    EXPECT_FALSE(port.isOpen());
}

TEST(SerialPort, RawBytesBothWaysAtAnySpeed)
{
    PseudoTerminal terminal;
    ASSERT_FALSE(terminal.path.empty());
    for (int speed : {9600, 115200, 12345}) {
        SerialPort port;
        ASSERT_TRUE(port.open(terminal.path, speed, kQuick)) << speed;
        // Bytes a cooked terminal would change: CR, LF, XON/XOFF, DEL, Ctrl-C, NUL.
        const std::string awkward("\r\n\x11\x13\x7f\x03\x00\xAA", 8);
        terminal.send(awkward);
        std::uint8_t got[8] = {};
        ASSERT_EQ(port.read(got, sizeof got), 8);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(got), 8), awkward);

        ASSERT_EQ(port.write(reinterpret_cast<const std::uint8_t*>(awkward.data()), awkward.size()), 8);
        char back[8] = {};
        ASSERT_EQ(::read(terminal.master, back, sizeof back), 8);
        EXPECT_EQ(std::string(back, 8), awkward);
        termios settings{};
        ASSERT_EQ(::tcgetattr(terminal.master, &settings), 0);
        EXPECT_EQ(settings.c_lflag & (ICANON | ECHO | ISIG), 0u);
    }
}

TEST(SerialPort, ReadEndsOnTheIntervalAfterBytesAndOnTheTotalWithout)
{
    PseudoTerminal terminal;
    auto clock = std::make_shared<JumpingClock>();
    SerialPort port;
    ASSERT_TRUE(port.open(terminal.path, 115200, kQuick, clock));

    terminal.send("abc");
    std::uint8_t buffer[16];
    EXPECT_EQ(port.read(buffer, 10), 3);
    EXPECT_EQ(clock->nowMs(), 100) << "the 100 ms interval, not the 310 ms total";

    const std::int64_t start = clock->nowMs();
    EXPECT_EQ(port.read(buffer, 7), 0);
    EXPECT_EQ(clock->nowMs() - start, 307) << "300 ms and 1 ms a byte asked for";
}

// The same on the monotonic clock, ordered by events: the writer sends the
// rest of the bytes only when the read has not returned for ten seconds, so
// a read that waited for its one-minute total would take them too.
TEST(SerialPort, OnTheMonotonicClockTheReadEndsOnTheIntervalAndNotBeforeTheTotal)
{
    PseudoTerminal terminal;
    SerialPort port;
    ASSERT_TRUE(port.open(terminal.path, 115200, SerialTimeouts{100, 60000, 1, 300, 1}));
    std::mutex mutex;
    std::condition_variable returned;
    bool done = false;
    std::thread writer([&] {
        terminal.send("abc");
        std::unique_lock lock(mutex);
        if (!returned.wait_for(lock, std::chrono::seconds(10), [&] { return done; }))
            terminal.send("defghij");
    });
    std::uint8_t buffer[16];
    const long got = port.read(buffer, 10);
    {
        std::lock_guard lock(mutex);
        done = true;
    }
    returned.notify_one();
    writer.join();
    EXPECT_EQ(got, 3);

    ASSERT_TRUE(port.open(terminal.path, 115200, kQuick));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(port.read(buffer, 7), 0);
    EXPECT_GE(millisecondsSince(start), 307);
}

TEST(SerialPort, PurgeDropsWhatWaits)
{
    PseudoTerminal terminal;
    // A second descriptor on the terminal side shows when the bytes sent
    // have arrived there.
    const int watcher = ::open(terminal.path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(watcher, 0);
    SerialPort port;
    ASSERT_TRUE(port.open(terminal.path, 115200, kQuick));
    terminal.send("stale");
    pollfd arrived{watcher, POLLIN, 0};
    EXPECT_EQ(::poll(&arrived, 1, 10000), 1);
    ::close(watcher);
    port.purge();
    terminal.send("x");
    std::uint8_t buffer[8];
    ASSERT_EQ(port.read(buffer, 1), 1);
    EXPECT_EQ(buffer[0], 'x');
}

TEST(SerialPort, AHungUpDeviceFailsTheRead)
{
    PseudoTerminal terminal;
    SerialPort port;
    ASSERT_TRUE(port.open(terminal.path, 115200, kQuick));
    terminal.closeMaster();
    std::uint8_t buffer[7];
    EXPECT_EQ(port.read(buffer, sizeof buffer), -1);
}

TEST(SerialPort, HeldExclusivelyUntilClosed)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "exclusive use does not bind the superuser";
    PseudoTerminal terminal;
    SerialPort first, second;
    ASSERT_TRUE(first.open(terminal.path, 115200));
    EXPECT_FALSE(second.open(terminal.path, 115200));
    first.close();
    EXPECT_TRUE(second.open(terminal.path, 115200));
}
