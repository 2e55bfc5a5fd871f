/*
 * Reads and writes the serial driver's flags through TIOCGSERIAL and TIOCSSERIAL, and turns
 * ASYNC_LOW_LATENCY on or off through a replaceable pair of those calls.
 */
#include "platform/posix/LowLatency.h"

#include <linux/serial.h>
#include <sys/ioctl.h>

namespace platform::posix {

namespace {

bool GetFlags(int fd, int& flags) {
    serial_struct settings{};
    if (ioctl(fd, TIOCGSERIAL, &settings) != 0) return false;
    flags = settings.flags;
    return true;
}

// The other settings are written back as the driver gives them now.
bool SetFlags(int fd, int flags) {
    serial_struct settings{};
    if (ioctl(fd, TIOCGSERIAL, &settings) != 0) return false;
    settings.flags = flags;
    return ioctl(fd, TIOCSSERIAL, &settings) == 0;
}

}  // namespace

const SerialFlagsCalls& SystemSerialFlags() {
    static const SerialFlagsCalls calls{GetFlags, SetFlags};
    return calls;
}

bool RequestLowLatency(int fd, const SerialFlagsCalls& calls) {
    int flags = 0;
    // A flag already on counts as not turned on by this call, so the caller must leave it on at
    // close.
    if (!calls.Get(fd, flags) || (flags & ASYNC_LOW_LATENCY)) return false;
    return calls.Set(fd, flags | ASYNC_LOW_LATENCY);
}

bool ReleaseLowLatency(int fd, const SerialFlagsCalls& calls) {
    int flags = 0;
    if (!calls.Get(fd, flags)) return false;
    // When the flag is already off nothing is written and the result is true.
    return !(flags & ASYNC_LOW_LATENCY) || calls.Set(fd, flags & ~ASYNC_LOW_LATENCY);
}

}  // namespace platform::posix
