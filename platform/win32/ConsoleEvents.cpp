#include "platform/ConsoleEvents.h"

#include <windows.h>

#include <atomic>

namespace platform {
namespace {

std::atomic<bool (*)(bool)> consoleHandler{nullptr};

BOOL WINAPI OnConsoleEvent(DWORD event) {
    const auto handler = consoleHandler.load();
    if (!handler) return FALSE;
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
            return handler(false) ? TRUE : FALSE;
        case CTRL_CLOSE_EVENT:
            if (!handler(true)) return FALSE;
            // Returning ends the process at once: wait here, while the program records and ends.
            Sleep(10000);
            return TRUE;
        default:
            return FALSE;
    }
}

}  // namespace

bool CatchConsoleEvents(bool (*handler)(bool close)) {
    if (!consoleHandler.exchange(handler)) SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
    return true;
}

}  // namespace platform
