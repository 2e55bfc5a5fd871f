#pragma once
// The system's port list as the command line reads it: the port is named on the command line,
// so a list that cannot be read (no serial driver ever installed, no /sys in a container) is
// said once as a warning and taken as empty, instead of ending the command as it ends start-up
// in the window.
#include "platform/SerialCommRegistry.h"

namespace flash {

class LenientPortList : public platform::SerialCommRegistry {
public:
    explicit LenientPortList(platform::SerialCommRegistry& system) : system_(system) {}

    long OpenKey() override;
    long EnumValue(std::uint32_t index, char* name, std::uint32_t* nameSize, std::uint32_t* type,
                   unsigned char* data, std::uint32_t* dataSize) override;
    long CloseKey() override;

private:
    platform::SerialCommRegistry& system_;
    bool open_ = false;    // the system's key is open
    bool warned_ = false;
};

}  // namespace flash
