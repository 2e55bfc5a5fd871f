// mtr508-flash ports --long on a fake sysfs and udev tree (umockdev-run gives the program a
// testbed in place of /sys and /dev): the driver, USB ids, strings and by-id links of each port,
// in the printed layout. And what a pseudo-terminal offers: a port udev knows nothing about.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/SerialPortIdentity.h"
#include "tests/support/SimProcess.h"
#include "tests/support/ToolFixture.h"

namespace {

namespace fs = std::filesystem;
using namespace test_support;

// Three ports in umockdev's device description format:
// - ttyUSB0, an FTDI adapter: strings from its USB device, a by-id and a by-path link;
// - ttyACM0, a CDC-ACM device without a manufacturer string (the hardware database's name
//   stands in) and an escape sequence in its product string, without links;
// - ttyS0, a UART behind the serial core's controller and port devices, no USB device.
const char* const kDevices = R"(P: /devices/pci0000:00/0000:00:14.0/usb1/1-2
E: SUBSYSTEM=usb
E: DEVTYPE=usb_device
A: idVendor=0403
A: idProduct=6001
A: manufacturer=FTDI
A: product=FT232R USB UART
A: serial=A50285BI

P: /devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0
E: SUBSYSTEM=usb
E: DEVTYPE=usb_interface
L: driver=../../../../../bus/usb/drivers/usb_serial_interface

P: /devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/ttyUSB0
E: SUBSYSTEM=usb-serial
L: driver=../../../../../../bus/usb-serial/drivers/ftdi_sio

P: /devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/ttyUSB0/tty/ttyUSB0
N: ttyUSB0
E: SUBSYSTEM=tty
E: DEVNAME=/dev/ttyUSB0
E: DEVLINKS=/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0 /dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0
L: device=../../../ttyUSB0

P: /devices/pci0000:00/0000:00:14.0/usb1/1-3
E: SUBSYSTEM=usb
E: DEVTYPE=usb_device
A: idVendor=1a86
A: idProduct=55d4
A: product=Gadget)"
                           "\x1b"
                           R"([2J
A: serial=0001

P: /devices/pci0000:00/0000:00:14.0/usb1/1-3/1-3:1.0
E: SUBSYSTEM=usb
E: DEVTYPE=usb_interface
L: driver=../../../../../bus/usb/drivers/cdc_acm

P: /devices/pci0000:00/0000:00:14.0/usb1/1-3/1-3:1.0/tty/ttyACM0
N: ttyACM0
E: SUBSYSTEM=tty
E: DEVNAME=/dev/ttyACM0
E: ID_VENDOR_FROM_DATABASE=QinHeng Electronics
L: device=../../../1-3:1.0

P: /devices/pnp0/00:00
E: SUBSYSTEM=pnp
L: driver=../../../bus/pnp/drivers/serial

P: /devices/pnp0/00:00/00:00:0
E: SUBSYSTEM=serial-base
L: driver=../../../../bus/serial-base/drivers/ctrl

P: /devices/pnp0/00:00/00:00:0/00:00:0.0
E: SUBSYSTEM=serial-base
L: driver=../../../../../bus/serial-base/drivers/port

P: /devices/pnp0/00:00/00:00:0/00:00:0.0/tty/ttyS0
N: ttyS0
E: SUBSYSTEM=tty
E: DEVNAME=/dev/ttyS0
A: type=4
L: device=../../../00:00:0.0
)";

const char* const kDetails =
    "ttyACM0\n"
    "  driver        cdc_acm\n"
    "  usb id        1a86:55d4\n"
    "  manufacturer  QinHeng Electronics\n"
    "  product       Gadget?[2J\n"
    "  serial        0001\n"
    "\n"
    "ttyS0\n"
    "  driver        serial\n"
    "\n"
    "ttyUSB0\n"
    "  driver        ftdi_sio\n"
    "  usb id        0403:6001\n"
    "  manufacturer  FTDI\n"
    "  product       FT232R USB UART\n"
    "  serial        A50285BI\n"
    "  by-id         /dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0\n";

class PortDetails : public test_support::ToolFixture {
protected:
    // Runs mtr508-flash with the arguments; with devices, inside a umockdev testbed holding them.
    ToolRun Flash(const std::string& arguments, const char* devices = nullptr) {
        std::string command = QuotedTool() + " " + arguments;
        if (devices) {
            std::ofstream(dir_ / "devices.umockdev") << devices;
            // The preload library comes before the sanitizer's runtime in such a process.
            command = "ASAN_OPTIONS=verify_asan_link_order=0 umockdev-run -d " + Quoted((dir_ / "devices.umockdev").string()) +
                      " -- " + command;
        }
        return RunScript(command);
    }
};

TEST_F(PortDetails, LongListingOfAFakeTree) {
    const ToolRun details = Flash("ports --long", kDevices);
    EXPECT_EQ(details.code, 0) << details.err;
    EXPECT_EQ(details.out, kDetails);
    EXPECT_EQ(details.err, "");
    // Without --long the list stays names only, in the port list's order.
    const ToolRun names = Flash("ports", kDevices);
    EXPECT_EQ(names.code, 0) << names.err;
    EXPECT_EQ(names.out, "ttyACM0\nttyS0\nttyUSB0\n");
}

// A pseudo-terminal, reached through a link named as udev names a by-id link: udev knows no
// device behind it, and the port opens through that path.
TEST_F(PortDetails, PseudoTerminalBehindAByIdStyleLink) {
    test_support::SimProcess sim({"--pages", "128", "--blocks-per-page", "4", "--block-size", "128"});
    const fs::path link = dir_ / "serial" / "by-id" / "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
    fs::create_directories(link.parent_path());
    fs::create_symlink(sim.LinkPath(), link);

    const auto identities = platform::DescribeSerialPorts({link.string(), fs::read_symlink(sim.LinkPath()).string()});
    ASSERT_EQ(identities.size(), 2u);
    EXPECT_EQ(identities[0].port, link.string());
    for (const auto& identity : identities) {
        EXPECT_EQ(identity.driver + identity.vendorId + identity.productId + identity.manufacturer + identity.product +
                      identity.serial + identity.friendlyName,
                  "")
            << identity.port;
        EXPECT_TRUE(identity.links.empty()) << identity.port;
    }

    const ToolRun identify = Flash("identify --port " + Quoted(link.string()));
    EXPECT_EQ(identify.code, 0) << identify.out << identify.err;
}

}  // namespace
