// Serial port identity from SetupAPI: the present devices of the Ports class, matched to a port
// by the PortName value of their device key; their friendly name, maker, driver service and the
// USB ids of their hardware id.
#include <windows.h>
// clang-format off
#include <initguid.h>
#include <devguid.h>
// clang-format on
#include <setupapi.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "platform/SerialPortIdentity.h"
#include "platform/win32/WideText.h"

namespace platform {
namespace {

std::wstring PortName(HDEVINFO devices, SP_DEVINFO_DATA& device) {
    const HKEY key = SetupDiOpenDevRegKey(devices, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
    if (key == INVALID_HANDLE_VALUE) return {};
    wchar_t name[256] = {};
    DWORD size = sizeof name - sizeof name[0];
    DWORD type = 0;
    const LONG result = RegQueryValueExW(key, L"PortName", nullptr, &type, reinterpret_cast<BYTE*>(name), &size);
    RegCloseKey(key);
    return result == ERROR_SUCCESS && type == REG_SZ ? std::wstring(name) : std::wstring();
}

// A text property; of a list of texts (the hardware ids), the first.
std::string Property(HDEVINFO devices, SP_DEVINFO_DATA& device, DWORD property) {
    wchar_t value[512] = {};
    if (!SetupDiGetDeviceRegistryPropertyW(devices, &device, property, nullptr, reinterpret_cast<BYTE*>(value),
                                           sizeof value - 2 * sizeof value[0], nullptr)) {
        return {};
    }
    return Utf16ToUtf8(value);
}

// "USB\VID_0403&PID_6001&REV_0600" or "FTDIBUS\VID_0403+PID_6001+A50285BIA\0000": the four hex
// digits after the key, in lower case.
std::string UsbId(const std::string& hardwareId, const std::string& key) {
    const auto at = hardwareId.find(key);
    if (at == std::string::npos || at + key.size() + 4 > hardwareId.size()) return {};
    std::string id = hardwareId.substr(at + key.size(), 4);
    for (auto& c : id) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return id;
}

bool SameName(const std::wstring& a, const std::string& b) {
    return CompareStringOrdinal(a.c_str(), -1, Utf8ToUtf16(b).c_str(), -1, TRUE) == CSTR_EQUAL;
}

}  // namespace

std::vector<SerialPortIdentity> DescribeSerialPorts(const std::vector<std::string>& ports) {
    std::vector<SerialPortIdentity> identities;
    for (const auto& port : ports) {
        identities.emplace_back();
        identities.back().port = port;
    }
    const HDEVINFO devices = SetupDiGetClassDevsW(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
    if (devices == INVALID_HANDLE_VALUE) throw std::runtime_error("SetupAPI: cannot list the Ports class");
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    for (DWORD index = 0; SetupDiEnumDeviceInfo(devices, index, &device); ++index) {
        const std::wstring name = PortName(devices, device);
        if (name.empty()) continue;
        for (auto& identity : identities) {
            if (!SameName(name, identity.port)) continue;
            identity.friendlyName = Property(devices, device, SPDRP_FRIENDLYNAME);
            identity.manufacturer = Property(devices, device, SPDRP_MFG);
            identity.driver = Property(devices, device, SPDRP_SERVICE);
            const std::string hardwareId = Property(devices, device, SPDRP_HARDWAREID);
            identity.vendorId = UsbId(hardwareId, "VID_");
            identity.productId = UsbId(hardwareId, "PID_");
        }
    }
    SetupDiDestroyDeviceInfoList(devices);
    return identities;
}

}  // namespace platform
