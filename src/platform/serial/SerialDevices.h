#pragma once

#include <string>
#include <vector>

namespace platform {

// The device paths that stand for COM1, COM2, ... in list order when the
// deployment names none: the existing ttyUSB*, ttyACM* and ttyS* devices of
// the folder, in that family order and numerically within a family.
std::vector<std::string> defaultSerialDevices(const std::string& deviceFolder = "/dev");

// The path that stands for COMn; empty when n is outside 1 .. devices.size().
std::string serialDevicePath(const std::vector<std::string>& devices, int n);

} // namespace platform
