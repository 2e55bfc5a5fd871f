/*
 * Reads the version out of the image's hex text: the four marker bytes at kVersionMarkerAddress,
 * then six bytes that must be ASCII digits.
 */
#include "image/VersionMarker.h"

#include <algorithm>

#include "image/ImageBytes.h"

namespace image {

std::optional<std::string> MarkedVersion(const std::string& flashImage) {
    static constexpr char kMarker[] = "\x55\xAA\xAA\x55";
    constexpr std::uint64_t kMarkerBytes = 4;
    constexpr std::uint64_t kDigits = 6;
    // The text holds two characters per byte, so its halved size is the byte count, which must
    // reach past the marker's ten bytes.
    if (flashImage.size() / 2 < kVersionMarkerAddress + kMarkerBytes + kDigits) return std::nullopt;
    const std::string bytes = ImageBytes(flashImage, kVersionMarkerAddress, kMarkerBytes + kDigits);
    if (bytes.compare(0, kMarkerBytes, kMarker, kMarkerBytes) != 0) return std::nullopt;
    std::string version = bytes.substr(kMarkerBytes);
    if (!std::all_of(version.begin(), version.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
    return version;
}

}  // namespace image
