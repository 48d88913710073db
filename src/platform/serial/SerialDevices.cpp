/*
 * Lists candidate serial devices in one folder and maps a 1-based COM number onto that list. Each
 * family prefix scans the folder separately, keeps the entries whose names are the prefix followed
 * by one to six digits, and orders them by that number. Any error while listing simply ends that
 * family's scan, so a missing folder gives an empty list.
 */
#include "platform/serial/SerialDevices.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

namespace platform {

std::vector<std::string> defaultSerialDevices(const std::string& deviceFolder)
{
    static const char* const families[] = {"ttyUSB", "ttyACM", "ttyS"};
    std::vector<std::string> devices;
    for (const char* family : families) {
        const std::string prefix = family;
        std::vector<std::pair<unsigned long, std::string>> found;
        std::error_code error;
        for (std::filesystem::directory_iterator it(deviceFolder, error), end; !error && it != end;
             it.increment(error)) {
            const std::string name = it->path().filename().string();
            // The six-digit limit also keeps the value within what std::stoul can return without
            // throwing.
            if (name.size() <= prefix.size() || name.size() > prefix.size() + 6
                || name.compare(0, prefix.size(), prefix) != 0)
                continue;
            const std::string digits = name.substr(prefix.size());
            if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
                continue;
            found.emplace_back(std::stoul(digits), it->path().string());
        }
        // The pairs sort by number first, so ttyS2 comes before ttyS10.
        std::sort(found.begin(), found.end());
        for (auto& entry : found)
            devices.push_back(std::move(entry.second));
    }
    return devices;
}

std::string serialDevicePath(const std::vector<std::string>& devices, int n)
{
    if (n < 1 || static_cast<std::size_t>(n) > devices.size())
        return {};
    // COM1 is element 0, so n = 3 on a list of 3 gives the last device.
    return devices[static_cast<std::size_t>(n) - 1];
}

} // namespace platform
