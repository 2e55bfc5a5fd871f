/*
 * Reads the values of the system's serial-port key in index order, keeps each value's data text as
 * a port name, then sorts the names. Target receives them only after the whole enumeration has
 * succeeded.
 */
#include "serial/ListSerialPorts.h"

#include <algorithm>
#include <array>

#include "platform/CompareText.h"
#include "serial/EComPort.h"

namespace serial {
namespace {

constexpr std::uint32_t kBufferSize = 256;

// Holds the key open for one listing and closes it in its destructor, so a throw during
// enumeration still closes it. A failed open throws before anything is read.
class OpenKey {
public:
    explicit OpenKey(platform::SerialCommRegistry& registry) : registry_(registry) {
        if (registry_.OpenKey() != platform::kRegSuccess) throw EComPort(kRegistryErrorMessage);
    }
    ~OpenKey() { registry_.CloseKey(); }
    OpenKey(const OpenKey&) = delete;
    OpenKey& operator=(const OpenKey&) = delete;

private:
    platform::SerialCommRegistry& registry_;
};

}  // namespace

void ListSerialPorts(platform::SerialCommRegistry& registry, std::vector<std::string>& target) {
    OpenKey key(registry);
    std::vector<std::string> names;
    for (std::uint32_t index = 0;; ++index) {
        std::array<char, kBufferSize> name{};
        std::array<unsigned char, kBufferSize> data{};
        std::uint32_t nameSize = kBufferSize;
        std::uint32_t dataSize = kBufferSize;
        std::uint32_t type = 0;
        const long result = registry.EnumValue(index, name.data(), &nameSize, &type, data.data(), &dataSize);
        // Running out of values ends the loop, and any other result throws. Target is still
        // untouched then, since names reaches it only at the end.
        if (result == platform::kRegNoMoreItems) break;
        if (result != platform::kRegSuccess) throw EComPort(kRegistryErrorMessage);
        // The data is text up to its terminating zero; the reported size counts that zero.
        const auto length = std::min<std::size_t>(dataSize, kBufferSize);
        const auto* text = reinterpret_cast<const char*>(data.data());
        names.emplace_back(text, std::find(text, text + length, '\0'));
    }
    std::stable_sort(names.begin(), names.end(),
                     [](const std::string& a, const std::string& b) { return platform::CompareText(a, b) < 0; });
    target = std::move(names);
}

}  // namespace serial
