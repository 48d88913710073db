#pragma once

#include "platform/usb/UsbReader.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// A USB reader for tests: answers each command with the reply frame its
// answer function gives, and records the driver operations it saw.
class FakeUsbReader final : public platform::UsbReaderFinder {
public:
    using Bytes = std::vector<std::uint8_t>;

    struct State {
        bool present = true;
        // The reply frame for a whole command frame.
        std::function<Bytes(const Bytes& command)> answer;
        // Replaces the count the header operation reports, when set.
        std::optional<std::size_t> headerCount;
        int opened = 0;
        int closed = 0;
        // "start", "finish", "header", "body" in the order they came.
        std::vector<std::string> operations;
        // Every command frame received, whole.
        std::vector<Bytes> commands;
    };

    FakeUsbReader()
        : m_state(std::make_shared<State>())
    {
    }
    State& state() { return *m_state; }
    std::unique_ptr<platform::UsbReaderDevice> open() override;

private:
    std::shared_ptr<State> m_state;
};

} // namespace testsupport
