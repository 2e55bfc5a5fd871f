#pragma once
// The system's own words for an error code, as the framework's error messages quote them.
#include <string>

namespace platform {

// On Windows the text FormatMessageW gives for a Windows error code, in the language of the
// user's Windows; on Linux strerror of an errno value. Trailing blanks, line breaks and full
// stops are cut, so that the text ends a sentence of the caller's.
std::string SystemErrorText(int code);

}  // namespace platform
