#pragma once
// What the system knows about the device behind a serial port, beyond its name: on Linux from
// udev (the USB device the port belongs to, its driver, its /dev/serial/by-id links), on Windows
// from SetupAPI (the device's friendly name). A port the system knows nothing about, such as a
// pseudo-terminal, has only its name.
#include <string>
#include <vector>

namespace platform {

struct SerialPortIdentity {
    std::string port;          // the name as given: ttyUSB0, COM5, or a path
    std::string friendlyName;  // Windows: "USB Serial Port (COM5)"
    std::string driver;        // ftdi_sio, cdc_acm; FTDIBUS, usbser
    std::string vendorId;      // USB ids as four lower-case hex digits
    std::string productId;
    std::string manufacturer;
    std::string product;
    std::string serial;
    std::vector<std::string> links;  // /dev/serial/by-id/..., sorted
};

// One identity per name, in the order given. A name without a slash is a port of the port list
// (ttyUSB0, COM5); on Linux a name with a slash is a path to the device (or a link to it).
// Opens no port.
std::vector<SerialPortIdentity> DescribeSerialPorts(const std::vector<std::string>& ports);

}  // namespace platform
