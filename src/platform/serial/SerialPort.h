#pragma once

#include "platform/serial/SerialClock.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

// Time-outs of a serial exchange, in milliseconds. A read ends when the gap
// after a received byte exceeds the interval, or when the total (constant +
// per byte asked for) has passed; a write ends when its total has passed.
struct SerialTimeouts {
    int intervalMs = 1000;
    int readConstantMs = 3000;
    int readPerByteMs = 1;
    int writeConstantMs = 3000;
    int writePerByteMs = 1;
};

// One serial port held for exclusive use: raw bytes, 8 data bits, no
// parity, one stop bit, no flow control, modem status lines ignored.
class SerialPort {
public:
    SerialPort() = default;
    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // Opens an existing terminal device and sets it up at the given speed
    // with DTR on and RTS off, then discards both queues. A setting the
    // device refuses (an odd speed, modem lines on a pseudo-terminal) is
    // skipped and the port is still used. False when the device cannot be
    // opened, is not a terminal, or is held exclusively by someone else.
    // The time-outs run on the clock given (null: the monotonic clock).
    bool open(const std::string& path, int baudRate, const SerialTimeouts& timeouts = {},
              std::shared_ptr<SerialClock> clock = nullptr);
    bool isOpen() const { return m_fd >= 0; }
    void close();

    // Writes the bytes within the write time-out. Returns the number
    // written (fewer when the time-out ran out), or -1 when the write failed.
    long write(const std::uint8_t* data, std::size_t size);

    // Reads up to size bytes within the read time-outs. Returns the number
    // read (fewer when a time-out ran out), or -1 when the read failed or
    // the device hung up.
    long read(std::uint8_t* data, std::size_t size);

    // Discards whatever is queued for sending or waiting to be read.
    void purge();

private:
    int m_fd = -1;
    SerialTimeouts m_timeouts;
    std::shared_ptr<SerialClock> m_clock = steadySerialClock();
};

} // namespace platform
