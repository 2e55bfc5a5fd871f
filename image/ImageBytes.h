#pragma once
// The bytes that the image's hex pairs stand for ("3A" becomes 0x3A).
#include <cstdint>
#include <string>

namespace image {

// count bytes from byte address from; raises std::runtime_error when a character in the range is
// not a hex digit or the range leaves the image.
std::string ImageBytes(const std::string& flashImage, std::uint64_t from, std::uint64_t count);

}  // namespace image
