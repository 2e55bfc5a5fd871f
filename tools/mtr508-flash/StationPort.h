#pragma once
// One port of a station: the --wait loop of a single port, and the loop of each worker process
// of a station of several ports (Station.cpp).
#include <string>

#include "tools/mtr508-flash/CommandLine.h"

namespace flash {

// Waits for a device, writes it, waits until it is gone, whatever the write's outcome; until
// --count devices are written or a stop. With --after-device it first waits for the socket to be
// empty. Without --wait (a worker of several ports): one write. Prints the port's tally (a worker
// prints it as a result line for the station) and returns the port's exit code.
int PortLoop(const Invocation& invocation, const std::string& port);

}  // namespace flash
