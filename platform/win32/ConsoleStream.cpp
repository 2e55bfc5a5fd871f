/*
 * Reports whether standard error is a terminal and how many columns its console window shows.
 */
#include "platform/ConsoleStream.h"

#include <windows.h>

#include <cstdio>
#include <io.h>

namespace platform {

bool StandardErrorIsTerminal() {
    return _isatty(_fileno(stderr)) != 0;
}

int StandardErrorColumns() {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    // 0 when stderr is not a console.
    if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info)) return 0;
    // This is the visible window's width, not the buffer's: Left 0 and Right 119 give 120.
    return info.srWindow.Right - info.srWindow.Left + 1;
}

}  // namespace platform
