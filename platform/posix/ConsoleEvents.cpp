/*
 * On POSIX no console events are caught: the call reports false.
 */
#include "platform/ConsoleEvents.h"

namespace platform {

bool CatchConsoleEvents(bool (*)(bool)) {
    return false;
}

}  // namespace platform
