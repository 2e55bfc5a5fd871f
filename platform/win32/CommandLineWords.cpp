/*
 * Splits the process's own UTF-16 command line into words by the shell's rules and returns them as
 * UTF-8; if that split fails, the C runtime's argv is returned unchanged.
 */
#include "platform/CommandLineWords.h"

#include <windows.h>
#include <shellapi.h>

#include "platform/win32/WideText.h"

namespace platform {

std::vector<std::string> CommandLineWords(int argc, char** argv) {
    int count = 0;
    wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!words) return std::vector<std::string>(argv, argv + argc);
    std::vector<std::string> result;
    for (int i = 0; i < count; ++i) result.push_back(Utf16ToUtf8(words[i]));
    LocalFree(words);
    return result;
}

}  // namespace platform
