// mtr508-flash ports: the system's serial ports in the order the port list shows them.
#include <cstdio>

#include "platform/SerialCommRegistry.h"
#include "serial/ListSerialPorts.h"
#include "tools/mtr508-flash/CommandLine.h"
#include "tools/mtr508-flash/Diagnostics.h"
#include "tools/mtr508-flash/MessageRouting.h"
#include "tools/mtr508-flash/PortDetails.h"

namespace flash {

int PortsCommand(const Invocation& invocation) {
    std::vector<std::string> ports;
    try {
        // When listing fails, nothing goes to stdout: the error is routed to a diagnostic and the
        // command exits with kExitSystem.
        serial::ListSerialPorts(platform::SystemSerialCommRegistry(), ports);
    } catch (const std::exception& error) {
        const Route route = RouteError(error, "");
        Diagnose(route.severity, route.tag, route.text);
        return kExitSystem;
    }
    // With --long, each port's details block replaces the bare name.
    if (invocation.Long) {
        PrintPortDetails(stdout, ports);
        return kExitDone;
    }
    for (const auto& port : ports) std::printf("%s\n", port.c_str());
    // Flushed before returning, so piped output is complete when the command ends.
    std::fflush(stdout);
    return kExitDone;
}

}  // namespace flash
