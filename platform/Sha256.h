#pragma once
// SHA-256 of a byte string, from the system's cryptography: OpenSSL's libcrypto on Linux, the
// CNG primitives (bcrypt) on Windows.
#include <string>
#include <string_view>

namespace platform {

// The digest as 64 lower-case hex digits.
std::string Sha256Hex(std::string_view bytes);

}  // namespace platform
