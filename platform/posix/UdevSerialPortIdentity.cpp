// Serial port identity from udev: the tty device of the port, the first of its ancestors bound
// to a driver, the USB device above it (its ids and string descriptors, read from sysfs; the
// hardware database's names where the device has no strings) and the by-id links udev made.
#include <libudev.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "platform/SerialPortIdentity.h"

namespace platform {
namespace {

struct UdevFree {
    void operator()(udev* context) const { udev_unref(context); }
    void operator()(udev_device* device) const { udev_device_unref(device); }
};
using Udev = std::unique_ptr<udev, UdevFree>;
using UdevDevice = std::unique_ptr<udev_device, UdevFree>;

std::string Text(const char* value) { return value ? value : ""; }

// A name without a slash is a tty in sysfs; a path is looked up by its character device number
// (stat follows links and opens nothing).
UdevDevice FindTty(udev* context, const std::string& port) {
    if (port.find('/') == std::string::npos) {
        return UdevDevice(udev_device_new_from_subsystem_sysname(context, "tty", port.c_str()));
    }
    struct stat status {};
    if (stat(port.c_str(), &status) != 0 || !S_ISCHR(status.st_mode)) return nullptr;
    UdevDevice device(udev_device_new_from_devnum(context, 'c', status.st_rdev));
    if (device && Text(udev_device_get_subsystem(device.get())) != "tty") return nullptr;
    return device;
}

// The serial core's own port and controller devices (bus serial-base, drivers "port" and
// "ctrl") sit between a UART's tty and the device its driver is bound to: they are passed over.
std::string Driver(udev_device* tty) {
    for (udev_device* device = udev_device_get_parent(tty); device; device = udev_device_get_parent(device)) {
        if (Text(udev_device_get_subsystem(device)) == "serial-base") continue;
        if (const char* driver = udev_device_get_driver(device)) return driver;
    }
    return {};
}

std::vector<std::string> ByIdLinks(udev_device* tty) {
    std::vector<std::string> links;
    std::istringstream all(Text(udev_device_get_property_value(tty, "DEVLINKS")));
    for (std::string link; all >> link;) {
        if (link.starts_with("/dev/serial/by-id/")) links.push_back(link);
    }
    std::sort(links.begin(), links.end());
    return links;
}

SerialPortIdentity Describe(udev* context, const std::string& port) {
    SerialPortIdentity identity;
    identity.port = port;
    const UdevDevice tty = FindTty(context, port);
    if (!tty) return identity;
    identity.driver = Driver(tty.get());
    identity.links = ByIdLinks(tty.get());
    // The parent is owned by the tty device.
    if (udev_device* usb = udev_device_get_parent_with_subsystem_devtype(tty.get(), "usb", "usb_device")) {
        identity.vendorId = Text(udev_device_get_sysattr_value(usb, "idVendor"));
        identity.productId = Text(udev_device_get_sysattr_value(usb, "idProduct"));
        identity.manufacturer = Text(udev_device_get_sysattr_value(usb, "manufacturer"));
        identity.product = Text(udev_device_get_sysattr_value(usb, "product"));
        identity.serial = Text(udev_device_get_sysattr_value(usb, "serial"));
    }
    if (identity.manufacturer.empty()) {
        identity.manufacturer = Text(udev_device_get_property_value(tty.get(), "ID_VENDOR_FROM_DATABASE"));
    }
    if (identity.product.empty()) {
        identity.product = Text(udev_device_get_property_value(tty.get(), "ID_MODEL_FROM_DATABASE"));
    }
    return identity;
}

}  // namespace

std::vector<SerialPortIdentity> DescribeSerialPorts(const std::vector<std::string>& ports) {
    const Udev context(udev_new());
    if (!context) throw std::runtime_error("udev: cannot create a context");
    std::vector<SerialPortIdentity> identities;
    identities.reserve(ports.size());
    for (const auto& port : ports) identities.push_back(Describe(context.get(), port));
    return identities;
}

}  // namespace platform
