#pragma once
// USB serial adapters hold received characters until their latency timer runs out (16 ms by
// default on FTDI chips); a driver asked for low latency uses 1 ms instead.
namespace platform::posix {

// Asks the driver of the open terminal fd for low latency (ASYNC_LOW_LATENCY). True when the
// driver took it; a device without serial settings (a pseudo-terminal) refuses, and nothing else
// changes.
bool RequestLowLatency(int fd);

}  // namespace platform::posix
