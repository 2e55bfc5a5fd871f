/*
 * Turns a system error code into its message text in UTF-8, or into a text naming the code when
 * the system has no message for it.
 */
#include "platform/SystemErrorText.h"

#include <windows.h>

#include "platform/win32/WideText.h"

namespace platform {

std::string SystemErrorText(int code) {
    wchar_t* buffer = nullptr;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    // FormatMessageW allocates buffer itself, which must be released with LocalFree. The trailing
    // line break and period are then trimmed, so callers can add their own punctuation.
    std::wstring text = length > 0 ? std::wstring(buffer, length) : L"System error " + std::to_wstring(code);
    if (buffer) LocalFree(buffer);
    while (!text.empty() && (text.back() <= L' ' || text.back() == L'.')) text.pop_back();
    return Utf16ToUtf8(text);
}

}  // namespace platform
