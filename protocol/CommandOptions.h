#pragma once
// How a write goes: the exchange policy, whether the version gate holds, and the version it
// holds against.
#include <string>

namespace protocol {

enum class ExchangePolicy {
    Specified,  // each exchange waits its step's delay, then reads what came
    Fast,       // each exchange ends at its reply (protocol/FastWrite.h)
};

struct CommandOptions {
    ExchangePolicy Policy = ExchangePolicy::Specified;
    // Write also a device that holds this firmware or a newer one (rework, downgrades).
    bool ForceVersion = false;
    // The firmware's version that the gate compares the device's with; empty: the built-in
    // firmware's (kTargetVersion), as the window always has it.
    std::string TargetVersion = "";
};

}  // namespace protocol
