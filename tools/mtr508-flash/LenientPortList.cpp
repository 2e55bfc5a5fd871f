/*
 * Wraps the system's port list so that a list that cannot be opened gives one warning and reads as
 * empty. OpenKey always reports success, EnumValue reports no items while the key is not open, and
 * CloseKey closes only a key it opened.
 */
#include "tools/mtr508-flash/LenientPortList.h"

#include "serial/EComPort.h"
#include "tools/mtr508-flash/Diagnostics.h"

namespace flash {

long LenientPortList::OpenKey() {
    open_ = system_.OpenKey() == platform::kRegSuccess;
    if (!open_ && !warned_) {
        // warned_ is never cleared, so later failed opens on the same object stay silent.
        warned_ = true;
        Diagnose(Severity::Warning, "port-list",
                 std::string(serial::kRegistryErrorMessage) + " (the port is used as given)");
    }
    return platform::kRegSuccess;
}

long LenientPortList::EnumValue(std::uint32_t index, char* name, std::uint32_t* nameSize, std::uint32_t* type,
                                unsigned char* data, std::uint32_t* dataSize) {
    if (!open_) return platform::kRegNoMoreItems;
    return system_.EnumValue(index, name, nameSize, type, data, dataSize);
}

long LenientPortList::CloseKey() {
    if (!open_) return platform::kRegSuccess;
    open_ = false;
    return system_.CloseKey();
}

}  // namespace flash
