#pragma once
// The version that a firmware carries in its image: the built-in firmware holds at 0x6800 the
// bytes 55 AA AA 55 followed by its version in six ASCII digits, the form in which a device
// describes its own firmware.
#include <cstdint>
#include <optional>
#include <string>

namespace image {

inline constexpr std::uint64_t kVersionMarkerAddress = 0x6800;

// The six digits after the marker in the image (hex digit pairs), or nothing when the image does
// not hold the marker there, or six digits after it.
std::optional<std::string> MarkedVersion(const std::string& flashImage);

}  // namespace image
