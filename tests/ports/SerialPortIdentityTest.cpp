// Device identity of ports the system has no device for: each name keeps its place, nothing else
// is filled in (on Windows this runs SetupAPI under Wine, where no Ports device is present).
#include <gtest/gtest.h>

#include "platform/SerialPortIdentity.h"

namespace {

TEST(SerialPortIdentity, PortsWithoutADeviceHaveOnlyTheirNames) {
#ifdef _WIN32
    const std::vector<std::string> ports{"COM251", "COM250"};
#else
    // /dev/null: a device udev knows, but no tty.
    const std::vector<std::string> ports{"ttyNoSuch9", "/no/such/port", "/dev/null"};
#endif
    const auto identities = platform::DescribeSerialPorts(ports);
    ASSERT_EQ(identities.size(), ports.size());
    for (std::size_t i = 0; i < ports.size(); ++i) {
        const auto& identity = identities[i];
        EXPECT_EQ(identity.port, ports[i]);
        EXPECT_EQ(identity.friendlyName + identity.driver + identity.vendorId + identity.productId +
                      identity.manufacturer + identity.product + identity.serial,
                  "")
            << identity.port;
        EXPECT_TRUE(identity.links.empty()) << identity.port;
    }
}

}  // namespace
