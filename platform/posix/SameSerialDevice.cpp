/*
 * Decides whether two port names mean one serial device. Bare names are taken under /dev, and both
 * paths are stat'ed, which follows links.
 */
#include "platform/SameSerialDevice.h"

#include <sys/stat.h>

#include <filesystem>

namespace platform {
namespace {

// The path that opening the port opens.
std::string DevicePath(const std::string& port) {
    return port.find('/') == std::string::npos ? "/dev/" + port : port;
}

}  // namespace

bool SameSerialDevice(const std::string& a, const std::string& b) {
    const std::string pathA = DevicePath(a);
    const std::string pathB = DevicePath(b);
    struct stat statA {};
    struct stat statB {};
    if (stat(pathA.c_str(), &statA) != 0 || stat(pathB.c_str(), &statB) != 0) {
        // If either path cannot be stat'ed, the normalized texts are compared, so "/dev/./ttyS0"
        // equals "/dev/ttyS0".
        return std::filesystem::path(pathA).lexically_normal() == std::filesystem::path(pathB).lexically_normal();
    }
    // Two character devices match by device number, even through different links.
    if (S_ISCHR(statA.st_mode) && S_ISCHR(statB.st_mode)) return statA.st_rdev == statB.st_rdev;
    return statA.st_dev == statB.st_dev && statA.st_ino == statB.st_ino;
}

}  // namespace platform
