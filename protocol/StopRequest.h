#pragma once
// The command line's stop (CommandContext::StopRequested), honoured only while nothing has been
// erased: between the waits of identification and before a write's first erase. Without it the
// waits are the clock's plain sleeps.
#include <cstdint>

#include "protocol/CommandContext.h"
#include "protocol/Outcome.h"

namespace protocol {

// The longest a stop waits to be seen during one of identification's waits.
inline constexpr std::uint32_t kStopSliceMs = 50;

bool StopRequested(const CommandContext& context);

// Waits ms, in slices of kStopSliceMs between which the stop is asked for; true (the rest of
// the wait skipped) when it came.
bool WaitUnlessStopped(const CommandContext& context, std::uint32_t ms);

// Ends the command for the stop: the port closed and nothing more sent (no reset either: the
// device keeps its firmware and stays in its loader), the gauge back at 0.
Outcome EndStopped(const CommandContext& context);

}  // namespace protocol
