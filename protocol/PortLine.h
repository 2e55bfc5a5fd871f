#pragma once
// The serial line a command talks over: the port, the name and rate to open it with, and the
// clock that times every wait and read.
#include <string>

#include "platform/Clock.h"
#include "serial/TBComPort.h"

namespace protocol {

struct PortLine {
    serial::TBComPort& Port;
    std::string Name;
    int Rate = -1;  // a serial::TBaudRate; below 0 the port keeps its own
    platform::Clock& Clock;
};

}  // namespace protocol
