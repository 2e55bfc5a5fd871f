#pragma once
// How a write goes: the exchange policy, whether the version gate holds, the version it holds
// against and how it reads the device's, and how long a device may acknowledge nothing.
#include <cstdint>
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
    // Read the device's version only from a describe reply of the head, six decimal digits, its
    // sum and ";" (CheckDescribedVersion); anything else is an unknown version. Off: the window's
    // gate, on the description's six characters (CheckVersion), for a reply with its head.
    bool StrictVersion = false;
    // End the write, as its failure limit does, once the device has acknowledged nothing for
    // this long (ms, by the command's clock); 0: only the failure limit ends it.
    std::uint32_t StallTimeoutMs = 0;
};

}  // namespace protocol
