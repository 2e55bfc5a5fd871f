#pragma once
// mtr508-flash ports --long: what the system knows about the device behind each port.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/SerialPortIdentity.h"

namespace flash {

// One block a port, blocks apart by an empty line: the port's name on a line of its own, then
// an indented line for each known field, labels aligned, in a fixed order (name, driver, usb id,
// manufacturer, product, serial, by-id: one line a link). A port with no known field says so.
// Control characters in what a device reports are shown as '?'.
std::string PortDetailsText(const std::vector<platform::SerialPortIdentity>& identities);

// Looks the ports up (opening none of them) and prints their blocks to out.
void PrintPortDetails(std::FILE* out, const std::vector<std::string>& ports);

}  // namespace flash
