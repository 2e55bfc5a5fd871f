#pragma once
// What a device command did: how it ended, how far it went with the flash, what the device was
// and what the write cost.
#include <cstdint>
#include <optional>
#include <string>

#include "protocol/CommandObserver.h"
#include "protocol/DeviceInfo.h"
#include "protocol/Outcome.h"
#include "protocol/WritePhase.h"

namespace protocol {

struct CommandResult {
    protocol::Outcome Outcome = protocol::Outcome::None;
    WritePhase Phase = WritePhase::Untouched;
    std::optional<MessageId> LastMessage;
    bool Identified = false;       // the device answered with its geometry
    DeviceInfo Device;             // its loader and geometry
    std::string Description;       // as the device described itself, before any write
    bool WriteStarted = false;     // the checks passed and the pages began
    int PagesWritten = 0;          // pages whose every step was acknowledged, erased-only ones too
    int PagesOnlyErased = 0;       // blank pages of the image: erased, not written
    std::uint64_t BytesWritten = 0;
    long long Exchanges = 0;       // frames sent by the page loop, retries included
    int FailedAttempts = 0;
    int Delays[3] = {0, 0, 0};     // erase, write, flash: the final waits in ms
    bool ResetUnanswered = false;  // a write's final reset got no answer (the firmware is in)
    std::int64_t StartedUs = 0;    // the clock's times of the command's start, of the pages' start
    std::int64_t WriteStartedUs = 0;
    std::int64_t EndedUs = 0;      // and of its end
};

}  // namespace protocol
