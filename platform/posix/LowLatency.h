#pragma once
// USB serial adapters hold received characters until their latency timer runs out (16 ms by
// default on FTDI chips); a driver asked for low latency uses 1 ms instead. The setting belongs to
// the adapter and outlives the open descriptor, so a port that turned it on turns it off again
// when it closes.
namespace platform::posix {

// The driver's serial flags (serial_struct.flags through TIOCGSERIAL and TIOCSSERIAL); each call
// is true when the driver took it. Tests put their own in place of the system's.
struct SerialFlagsCalls {
    bool (*Get)(int fd, int& flags);
    bool (*Set)(int fd, int flags);
};
const SerialFlagsCalls& SystemSerialFlags();

// Asks the driver of the open terminal fd for low latency (ASYNC_LOW_LATENCY). True only when
// this call turned it on; false when it was on already, or the driver refused (a device without
// serial settings, such as a pseudo-terminal, does), and then nothing has changed.
bool RequestLowLatency(int fd, const SerialFlagsCalls& calls = SystemSerialFlags());

// Turns low latency off again after RequestLowLatency turned it on, leaving the other flags as
// they are now. False when the driver refused.
bool ReleaseLowLatency(int fd, const SerialFlagsCalls& calls = SystemSerialFlags());

}  // namespace platform::posix
