#pragma once
// What identifies a firmware: the SHA-256 of its file's bytes (of the built-in text as built in),
// the SHA-256 of its image over the firmware's own extent (address 0 up to one past its highest
// placed byte, so that the same firmware has the same hash whatever device it goes to), that
// extent, and its version: the image's version marker's, else the built-in firmware's.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace flash {

struct FirmwareIdentity {
    std::string Source;       // "built-in" or the file's absolute path
    std::string FileSha256;   // of the file's bytes
    std::string ImageSha256;  // of the image's bytes 0 .. End - 1
    std::uint64_t End = 0;    // one past the highest byte the firmware places
    std::string Version;      // six digits
};

// The identity of an accepted firmware: the file's bytes as read (hex: its path, or nothing for
// the built-in one), its image (hex digit pairs) and the image's end.
FirmwareIdentity IdentityOf(const std::optional<std::string>& hex, std::string_view fileBytes,
                            const std::string& image, std::uint64_t end);

// True when hex (64 hex digits, either case) is the firmware's file or image hash.
bool IsExpected(const FirmwareIdentity& identity, const std::string& hex);

// The identity's result lines, as 'check' prints them.
std::string IdentityLines(const FirmwareIdentity& identity);

}  // namespace flash
