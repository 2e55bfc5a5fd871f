/*
 * Decodes a byte range of the image from its hex pairs, two characters per byte, raising on a
 * range outside the image or a non-hex character.
 */
#include "image/ImageBytes.h"

#include <stdexcept>

namespace image {
namespace {

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

std::string ImageBytes(const std::string& flashImage, std::uint64_t from, std::uint64_t count) {
    // from is bounded first so that size/2 - from cannot wrap; a 40,000,000-character image takes
    // from + count up to 20,000,000.
    if (from > flashImage.size() / 2 || count > flashImage.size() / 2 - from) {
        throw std::runtime_error("The range leaves the image");
    }
    std::string bytes(count, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const int high = HexDigitValue(flashImage[2 * (from + i)]);
        const int low = HexDigitValue(flashImage[2 * (from + i) + 1]);
        if (high < 0 || low < 0) {
            throw std::runtime_error("The image holds a character that is not a hex digit at byte " +
                                     std::to_string(from + i));
        }
        // "3A" gives 3 * 16 + 10 = 58.
        bytes[i] = static_cast<char>(high * 16 + low);
    }
    return bytes;
}

}  // namespace image
