/*
 * Gives strerror's text for code without trailing blanks, control characters or periods; callers
 * add their own.
 */
#include "platform/SystemErrorText.h"

#include <cstring>

namespace platform {

std::string SystemErrorText(int code) {
    std::string text = std::strerror(code);
    while (!text.empty() && (static_cast<unsigned char>(text.back()) <= ' ' || text.back() == '.')) text.pop_back();
    return text;
}

}  // namespace platform
