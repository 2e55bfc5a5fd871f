#pragma once
// The order in which the program sorts names for its user.
#include <string_view>

namespace platform {

// Compares two texts (UTF-8) without regard to case, as the framework's string lists sort:
// below zero when a comes first, zero when they sort alike, above zero when b comes first.
// On Windows: CompareStringW in the user's locale with NORM_IGNORECASE, so letters follow the
// user's language and "-" and "_" fall where Windows puts them. On Linux: byte by byte with
// the ASCII letters a to z taken as A to Z; every other byte, a UTF-8 one included, by its value
// ("-" before the digits, "_" after the letters); a text that begins another comes first.
int CompareText(std::string_view a, std::string_view b);

}  // namespace platform
