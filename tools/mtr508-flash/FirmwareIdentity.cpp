/*
 * Builds a firmware's identity and prints it. IdentityOf hashes the file's bytes and the image up
 * to end, and takes the version from the image's marker, else protocol::kTargetVersion. IsExpected
 * matches a given hash against either stored hash, and IdentityLines lays the identity out as
 * labelled lines.
 */
#include "tools/mtr508-flash/FirmwareIdentity.h"

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cstdio>

#include "image/ImageBytes.h"
#include "image/VersionMarker.h"
#include "platform/Sha256.h"
#include "protocol/Description.h"
#include "tools/mtr508-flash/DeviceReport.h"

namespace flash {

FirmwareIdentity IdentityOf(const std::optional<std::string>& hex, std::string_view fileBytes,
                            const std::string& image, std::uint64_t end) {
    FirmwareIdentity identity;
    identity.Source = FirmwareSourceOf(hex);
    identity.FileSha256 = platform::Sha256Hex(fileBytes);
    identity.ImageSha256 = platform::Sha256Hex(image::ImageBytes(image, 0, end));
    identity.End = end;
    identity.Version = image::MarkedVersion(image).value_or(protocol::kTargetVersion);
    return identity;
}

bool IsExpected(const FirmwareIdentity& identity, const std::string& hex) {
    // Only the given text is lowered; the stored hashes are compared just as Sha256Hex returned
    // them.
    std::string lower = hex;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower == identity.FileSha256 || lower == identity.ImageSha256;
}

std::string IdentityLines(const FirmwareIdentity& identity) {
    // 96 bytes hold the label, up to 20 decimal and 16 hex digits of a 64-bit extent, and the
    // line's end.
    char extent[96];
    std::snprintf(extent, sizeof extent, "extent:       %" PRIu64 " bytes (0x%" PRIX64 ")\n", identity.End,
                  identity.End);
    return "file sha256:  " + identity.FileSha256 + "\nimage sha256: " + identity.ImageSha256 +
           " (image over the extent)\n" + extent + "version:      " + identity.Version;
}

}  // namespace flash
