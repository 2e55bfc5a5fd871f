/*
 * Matches a typed port name to the system's spelling of it, ignoring ASCII letter case, and names
 * the kind of file a path-like port is when it cannot be a serial device. Both are free functions
 * with no shared state.
 */
#include "tools/mtr508-flash/PortChoice.h"

#include <algorithm>
#include <filesystem>

namespace flash {
namespace {

// The four-iterator std::equal also compares lengths, so "com3" matches "COM3" but not "COM30".
// Only A-Z are folded; other bytes must be equal.
bool SameName(const std::string& a, const std::string& b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [&](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace

std::string ChoosePort(const std::vector<std::string>& listed, const std::string& port) {
    // The first match wins, so of two listed names that differ only in case, the earlier is
    // returned.
    const auto found = std::find_if(listed.begin(), listed.end(), [&](const auto& item) { return SameName(item, port); });
    return found == listed.end() ? port : *found;
}

std::string NotASerialPort(const std::string& port) {
    // A name with no '/' (such as "COM5") is not looked up and counts as a possible port.
    if (port.find('/') == std::string::npos) return {};
    std::error_code error;
    // The error_code overload does not throw. A missing or unreadable path reports not_found or
    // none and reaches the default case, and status follows links, so a link is judged by its
    // target.
    const auto status = std::filesystem::status(std::filesystem::path(std::u8string(port.begin(), port.end())), error);
    const char* kind = nullptr;
    switch (status.type()) {
        case std::filesystem::file_type::directory: kind = "a directory"; break;
        case std::filesystem::file_type::fifo: kind = "a FIFO"; break;
        case std::filesystem::file_type::regular: kind = "a regular file"; break;
        case std::filesystem::file_type::socket: kind = "a socket"; break;
        case std::filesystem::file_type::block: kind = "a block device"; break;
        default: return {};
    }
    return port + ": " + kind + ", not a serial port";
}

}  // namespace flash
