/*
 * Raises the system timer resolution to 1 ms for the object's lifetime, and restores it only if
 * the raise was granted.
 */
#include "platform/FineTimer.h"

#include <windows.h>
#include <timeapi.h>

namespace platform {

FineTimer::FineTimer() : granted_(timeBeginPeriod(1) == TIMERR_NOERROR) {}

FineTimer::~FineTimer() {
    if (granted_) timeEndPeriod(1);
}

}  // namespace platform
