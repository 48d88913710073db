#include "platform/serial/SerialDevices.h"
#include "platform/serial/SerialPort.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <termios.h>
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

// Short time-outs keep the waiting cases quick.
const SerialTimeouts kQuick{100, 300, 1, 300, 1};

long long millisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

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
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(port.open((folder.path / "ttyUSB9").string(), 115200));
    EXPECT_FALSE(port.open((folder.path / "plain").string(), 115200));
    EXPECT_FALSE(port.open("", 115200));
    EXPECT_LT(millisecondsSince(start), 500);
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
    SerialPort port;
    ASSERT_TRUE(port.open(terminal.path, 115200, kQuick));

    terminal.send("abc");
    std::uint8_t buffer[16];
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(port.read(buffer, 10), 3);
    EXPECT_LT(millisecondsSince(start), 280); // the 100 ms interval, not the 310 ms total

    start = std::chrono::steady_clock::now();
    EXPECT_EQ(port.read(buffer, 7), 0);
    EXPECT_GE(millisecondsSince(start), 300);
}

TEST(SerialPort, PurgeDropsWhatWaits)
{
    PseudoTerminal terminal;
    SerialPort port;
    ASSERT_TRUE(port.open(terminal.path, 115200, kQuick));
    terminal.send("stale");
    ::usleep(50 * 1000);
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
