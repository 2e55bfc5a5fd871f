#pragma once
// How a write goes: the exchange policy and whether the version gate holds.
namespace protocol {

enum class ExchangePolicy {
    Specified,  // each exchange waits its step's delay, then reads what came
    Fast,       // each exchange ends at its reply (protocol/FastWrite.h)
};

struct CommandOptions {
    ExchangePolicy Policy = ExchangePolicy::Specified;
    // Write also a device that holds this firmware or a newer one (rework, downgrades).
    bool ForceVersion = false;
};

}  // namespace protocol
