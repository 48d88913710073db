/*
 * A fake USB reader device for tests. FakeUsbReader::open hands out FakeDevice objects that share
 * the reader's State, so settings made by the test (present, answer, headerCount) and the records
 * kept by the devices (operations, commands, open and close counts) are visible on both sides. A
 * device builds a command from start and finish, takes the whole reply from the answer function,
 * and hands that reply out front to back over the header and body reads.
 */
#include "support/reader/FakeUsbReader.h"

#include <algorithm>

namespace testsupport {

namespace {

class FakeDevice final : public platform::UsbReaderDevice {
public:
    explicit FakeDevice(std::shared_ptr<FakeUsbReader::State> state)
        : m_state(std::move(state))
    {
    }
    // Counted on destruction, so opened minus closed is the number of devices still alive.
    ~FakeDevice() override { ++m_state->closed; }

    bool startCommand(const std::uint8_t* bytes, std::size_t size) override
    {
        m_state->operations.push_back("start");
        // A new start discards any command still being built.
        m_command.assign(bytes, bytes + size);
        return true;
    }

    bool finishCommand(const std::uint8_t* bytes, std::size_t size) override
    {
        m_state->operations.push_back("finish");
        m_command.insert(m_command.end(), bytes, bytes + size);
        m_state->commands.push_back(m_command);
        // Without an answer function the reply is empty, so the reads that follow report 0 bytes.
        // An unread earlier reply is replaced.
        m_reply = m_state->answer ? m_state->answer(m_command) : FakeUsbReader::Bytes{};
        m_command.clear();
        return true;
    }

    bool readReplyHeader(std::uint8_t* buffer, std::size_t size, std::size_t* received) override
    {
        m_state->operations.push_back("header");
        take(buffer, size, received);
        // The override changes only the reported count; take has already consumed the bytes.
        // Example: 10-byte reply, 4-byte buffer, headerCount 2 gives 4 bytes copied and removed,
        // but received = 2.
        if (m_state->headerCount)
            *received = std::min(size, *m_state->headerCount);
        return true;
    }

    bool readReplyBody(std::uint8_t* buffer, std::size_t size, std::size_t* received) override
    {
        m_state->operations.push_back("body");
        take(buffer, size, received);
        return true;
    }

private:
    void take(std::uint8_t* buffer, std::size_t size, std::size_t* received)
    {
        // Hands out at most size bytes and removes them from the front, so the next read continues
        // where this one stopped.
        const std::size_t count = std::min(size, m_reply.size());
        std::copy_n(m_reply.begin(), count, buffer);
        m_reply.erase(m_reply.begin(), m_reply.begin() + static_cast<std::ptrdiff_t>(count));
        *received = count;
    }

    std::shared_ptr<FakeUsbReader::State> m_state;
    FakeUsbReader::Bytes m_command;
    FakeUsbReader::Bytes m_reply;
};

} // namespace

std::unique_ptr<platform::UsbReaderDevice> FakeUsbReader::open()
{
    // An absent reader yields nullptr and is not counted as opened.
    if (!m_state->present)
        return nullptr;
    ++m_state->opened;
    return std::make_unique<FakeDevice>(m_state);
}

} // namespace testsupport
