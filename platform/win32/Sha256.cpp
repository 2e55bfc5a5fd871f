/*
 * Computes the SHA-256 of the bytes with the system's CNG provider and returns 64 lowercase hex
 * digits. If any step fails, it throws, but only after both handles are released.
 */
#include "platform/Sha256.h"

#include <windows.h>
#include <bcrypt.h>

#include <algorithm>
#include <stdexcept>

namespace platform {

std::string Sha256Hex(std::string_view bytes) {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    UCHAR digest[32];
    // NTSTATUS values below zero are errors, so >= 0 counts as success. done carries a failure
    // forward, so each later step is skipped.
    bool done = BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0) >= 0 &&
                BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0) >= 0;
    // The data in pieces that a ULONG counts.
    for (std::size_t at = 0; done && at < bytes.size(); at += 1u << 30) {
        // 1u << 30 is 1 GiB, so 2.5 GiB is hashed as 1, 1 and 0.5 GiB. Empty input skips the loop
        // and hashes nothing.
        const std::size_t piece = std::min<std::size_t>(bytes.size() - at, 1u << 30);
        done = BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data() + at)),
                              static_cast<ULONG>(piece), 0) >= 0;
    }
    done = done && BCryptFinishHash(hash, digest, sizeof digest, 0) >= 0;
    if (hash) BCryptDestroyHash(hash);
    if (algorithm) BCryptCloseAlgorithmProvider(algorithm, 0);
    if (!done) throw std::runtime_error("SHA-256 failed");
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (UCHAR byte : digest) {
        // High nibble first: byte 0x3c gives '3' then 'c'.
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 15];
    }
    return hex;
}

}  // namespace platform
