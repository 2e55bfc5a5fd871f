/*
 * Compares two strings byte by byte with only ASCII a to z folded to upper case, returning -1, 0
 * or 1; when one string is a prefix of the other, the shorter sorts first, so "ab" comes before
 * "AbC".
 */
#include "platform/CompareText.h"

#include <algorithm>

namespace platform {
namespace {

unsigned char Folded(char c) {
    const auto byte = static_cast<unsigned char>(c);
    // Bytes from 128 up are not folded and compare by their unsigned value.
    return byte >= 'a' && byte <= 'z' ? static_cast<unsigned char>(byte - 'a' + 'A') : byte;
}

}  // namespace

int CompareText(std::string_view a, std::string_view b) {
    const auto [atA, atB] = std::mismatch(a.begin(), a.end(), b.begin(), b.end(),
                                          [](char x, char y) { return Folded(x) == Folded(y); });
    if (atA != a.end() && atB != b.end()) return Folded(*atA) < Folded(*atB) ? -1 : 1;
    if (atA == a.end() && atB == b.end()) return 0;
    return atA == a.end() ? -1 : 1;
}

}  // namespace platform
