// Device identity of ports the system has no device for: each name keeps its place, nothing else
// is filled in (on Windows this runs SetupAPI under Wine, where no Ports device is present).
#include <gtest/gtest.h>

#include <iterator>

#ifdef _WIN32
#include <windows.h>
#endif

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

#ifdef _WIN32
// Under Wine, SetupAPI reads the devices of the Enum registry tree: a USB serial adapter there,
// in the Ports class, with COM5 as its port name.
class WineEnumDevice : public testing::Test {
protected:
    // pid.codes' test vendor; the whole vendor and product key is the test's own.
    static constexpr const wchar_t* kModelKey = L"System\\CurrentControlSet\\Enum\\USB\\VID_1209&PID_C0DE";
    static constexpr const wchar_t* kKey = L"System\\CurrentControlSet\\Enum\\USB\\VID_1209&PID_C0DE\\MTRTEST1";

    void SetUp() override {
        if (!GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version")) GTEST_SKIP() << "not under Wine";
        SetText(kKey, L"ClassGUID", L"{4D36E978-E325-11CE-BFC1-08002BE10318}");
        SetText(kKey, L"FriendlyName", L"USB Serial Port (COM5)");
        SetText(kKey, L"Mfg", L"FTDI");
        SetText(kKey, L"Service", L"FTDIBUS");
        // A list of texts: each ends in a zero, the list in one more.
        constexpr wchar_t kHardwareIds[] = L"USB\\VID_1209&PID_C0DE&REV_0600\0USB\\VID_1209&PID_C0DE\0";
        SetText(kKey, L"HardwareID", std::wstring(kHardwareIds, std::size(kHardwareIds) - 1), REG_MULTI_SZ);
        SetText((std::wstring(kKey) + L"\\Device Parameters").c_str(), L"PortName", L"COM5");
    }
    void TearDown() override { RegDeleteTreeW(HKEY_LOCAL_MACHINE, kModelKey); }

    static void SetText(const wchar_t* path, const wchar_t* name, const std::wstring& value, DWORD type = REG_SZ) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        const auto bytes = static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t));
        EXPECT_EQ(RegSetValueExW(key, name, 0, type, reinterpret_cast<const BYTE*>(value.c_str()), bytes),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }
};

TEST_F(WineEnumDevice, FriendlyNameMakerDriverAndIdsOfThePort) {
    const auto identities = platform::DescribeSerialPorts({"COM4", "com5"});
    ASSERT_EQ(identities.size(), 2u);
    EXPECT_EQ(identities[0].friendlyName, "");
    const auto& port = identities[1];
    EXPECT_EQ(port.port, "com5");
    EXPECT_EQ(port.friendlyName, "USB Serial Port (COM5)");
    EXPECT_EQ(port.manufacturer, "FTDI");
    EXPECT_EQ(port.driver, "FTDIBUS");
    EXPECT_EQ(port.vendorId, "1209");
    EXPECT_EQ(port.productId, "c0de");
}
#endif
