/*
 * Drives a terminal device as a raw serial port using non-blocking calls, and does every wait
 * through the port's SerialClock so that tests can let time-outs pass. open takes exclusive use of
 * the device and writes all of its termios settings. read and write loop over non-blocking system
 * calls and wait on the clock until a deadline taken from the SerialTimeouts. close gives back
 * exclusive use. read and write return -1 while the port is closed.
 */
#include "platform/serial/SerialPort.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace platform {

namespace {

// The termios constant for a speed in bits per second; B0 when the driver
// has none for it.
speed_t speedConstant(int baudRate)
{
    switch (baudRate) {
    case 1200:
        return B1200;
    case 2400:
        return B2400;
    case 4800:
        return B4800;
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    case 115200:
        return B115200;
    case 230400:
        return B230400;
    case 460800:
        return B460800;
    case 921600:
        return B921600;
    default:
        return B0;
    }
}

// For example, with the default read time-outs, asking for 100 bytes at now 5000 gives 5000 + 3000
// + 100 = 8100.
std::int64_t after(std::int64_t now, long long constantMs, long long perByteMs, std::size_t size)
{
    return now + constantMs + perByteMs * static_cast<long long>(size);
}

} // namespace

SerialPort::~SerialPort()
{
    close();
}

bool SerialPort::open(const std::string& path, int baudRate, const SerialTimeouts& timeouts,
                      std::shared_ptr<SerialClock> clock)
{
    // Opening again first drops any device already held.
    close();
    if (path.empty())
        return false;
    // O_NONBLOCK lets read and write return at once; all waiting happens in the clock's waitUntil.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    // Only a terminal device is a serial port; exclusive use keeps a second
    // opener out while the port is ours.
    if (!::isatty(fd) || ::ioctl(fd, TIOCEXCL) != 0) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    m_timeouts = timeouts;
    // A null clock falls back to the shared monotonic one.
    m_clock = clock ? std::move(clock) : steadySerialClock();

    // Every setting is written, none kept from the device's previous user.
    termios settings{};
    ::tcgetattr(fd, &settings);
    settings.c_iflag = 0;
    settings.c_oflag = 0;
    settings.c_lflag = 0;
    // Setting no parity or stop-bit flags gives no parity and one stop bit. CLOCAL makes the port
    // ignore the modem status lines.
    settings.c_cflag = CS8 | CLOCAL | CREAD;
    for (cc_t& c : settings.c_cc)
        c = 0;
    settings.c_cc[VSTART] = 0x11;
    settings.c_cc[VSTOP] = 0x13;
    // With VMIN and VTIME both 0, a read returns whatever is queued, even nothing; the time-outs
    // come only from the deadlines in read.
    settings.c_cc[VMIN] = 0;
    settings.c_cc[VTIME] = 0;
    if (const speed_t speed = speedConstant(baudRate); speed != B0) {
        ::cfsetispeed(&settings, speed);
        ::cfsetospeed(&settings, speed);
    } else {
        // For a speed with no constant, the device's current speed is kept rather than the one
        // left in settings.
        termios current{};
        if (::tcgetattr(fd, &current) == 0) {
            ::cfsetispeed(&settings, ::cfgetispeed(&current));
            ::cfsetospeed(&settings, ::cfgetospeed(&current));
        }
    }
    ::tcsetattr(fd, TCSANOW, &settings);

    // The results are not checked, so a device without modem lines is still used.
    int dtr = TIOCM_DTR;
    ::ioctl(fd, TIOCMBIS, &dtr);
    int rts = TIOCM_RTS;
    ::ioctl(fd, TIOCMBIC, &rts);

    // Bytes queued from before the open are discarded.
    purge();
    return true;
}

void SerialPort::close()
{
    if (m_fd < 0)
        return;
    // Exclusive use belongs to the terminal, not to this descriptor: give it
    // back so that the next opener is not refused while another holder
    // keeps the terminal open.
    ::ioctl(m_fd, TIOCNXCL);
    ::close(m_fd);
    // Marks the port closed, so a second close and the destructor do nothing.
    m_fd = -1;
}

long SerialPort::write(const std::uint8_t* data, std::size_t size)
{
    if (m_fd < 0)
        return -1;
    const std::int64_t deadline = after(m_clock->nowMs(), m_timeouts.writeConstantMs, m_timeouts.writePerByteMs, size);
    std::size_t written = 0;
    while (written < size) {
        const ssize_t n = ::write(m_fd, data + written, size - written);
        if (n > 0) {
            written += static_cast<std::size_t>(n);
            continue;
        }
        // A full output queue or a zero-byte write waits for room; any other error fails the whole
        // write.
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return -1;
        // Running out of time returns the count written so far, not -1.
        if (m_clock->nowMs() >= deadline)
            break;
        pollfd p{m_fd, POLLOUT, 0};
        if (m_clock->waitUntil(p, deadline) < 0 && errno != EINTR)
            return -1;
        // An error or hang-up on the descriptor fails the write even if some bytes have already
        // gone out.
        if (p.revents & (POLLERR | POLLHUP | POLLNVAL))
            return -1;
    }
    return static_cast<long>(written);
}

long SerialPort::read(std::uint8_t* data, std::size_t size)
{
    if (m_fd < 0)
        return -1;
    const std::int64_t deadline = after(m_clock->nowMs(), m_timeouts.readConstantMs, m_timeouts.readPerByteMs, size);
    // Read only once got > 0, after it has been set on the first received bytes.
    std::int64_t intervalEnd = 0;
    std::size_t got = 0;
    while (got < size) {
        // The gap after a byte is bounded only once the reply has begun.
        const std::int64_t end = got > 0 ? std::min(deadline, intervalEnd) : deadline;
        if (m_clock->nowMs() >= end)
            break;
        pollfd p{m_fd, POLLIN, 0};
        const int ready = m_clock->waitUntil(p, end);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        // Nothing arrived before end; the time check at the top of the loop then ends the read.
        if (ready == 0)
            continue;
        if (p.revents & POLLIN) {
            const ssize_t n = ::read(m_fd, data + got, size - got);
            if (n > 0) {
                got += static_cast<std::size_t>(n);
                // For example, with intervalMs 1000 and bytes arriving at 5200, the next end is
                // min(deadline, 6200).
                intervalEnd = m_clock->nowMs() + m_timeouts.intervalMs;
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
                continue;
            // A read of zero bytes is end of file, so the device is treated as hung up.
            return -1;
        }
        // Ready without POLLIN means an error or hang-up was reported.
        return -1;
    }
    return static_cast<long>(got);
}

void SerialPort::purge()
{
    if (m_fd >= 0)
        ::tcflush(m_fd, TCIOFLUSH);
}

} // namespace platform
