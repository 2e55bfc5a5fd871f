/*
 * Compares two UTF-8 texts in the user's locale, ignoring case, after converting both to UTF-16
 * for CompareStringW.
 */
#include "platform/CompareText.h"

#include <windows.h>

#include "platform/win32/WideText.h"

namespace platform {

int CompareText(std::string_view a, std::string_view b) {
    const std::wstring wideA = Utf8ToUtf16(a);
    const std::wstring wideB = Utf8ToUtf16(b);
    const int result = CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, wideA.data(),
                                      static_cast<int>(wideA.size()), wideB.data(), static_cast<int>(wideB.size()));
    // CompareStringW returns 1, 2 or 3 for less, equal or greater; subtracting CSTR_EQUAL (2)
    // turns these into -1, 0 and 1.
    return result == 0 ? 0 : result - CSTR_EQUAL;  // 0: the system refused; keep the order given
}

}  // namespace platform
