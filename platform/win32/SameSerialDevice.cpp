#include "platform/SameSerialDevice.h"

#include <algorithm>

namespace platform {
namespace {

// COM5 for "\\.\com5": the device's name without the device namespace, in upper case.
std::string DeviceName(const std::string& port) {
    std::string name = port.rfind("\\\\.\\", 0) == 0 ? port.substr(4) : port;
    std::transform(name.begin(), name.end(), name.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
    return name;
}

}  // namespace

bool SameSerialDevice(const std::string& a, const std::string& b) {
    return DeviceName(a) == DeviceName(b);
}

}  // namespace platform
