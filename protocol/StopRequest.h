#pragma once
// The two ways to stop a write. The user's cancel (Ctrl+Del in the window) ends a running write
// at the next page or after the next failed attempt, with part of the firmware written. The
// command line's stop (Ctrl+C and the stop signals) is honoured only while nothing has been
// erased: between the waits of identification and before a write's first erase; there the
// command ends with the port closed and nothing said.
#include <cstdint>
#include <functional>

#include "protocol/Outcome.h"

namespace protocol {

class Session;

struct StopRequest {
    bool& Cancelled;
    // Asked while nothing has been erased; empty: never.
    const std::function<bool()>& BeforeErase;
};

// The longest a stop waits to be seen during one of identification's waits.
inline constexpr std::uint32_t kStopSliceMs = 50;

bool StopRequested(const Session& session);

// Waits ms, in slices of kStopSliceMs between which the stop is asked for; true (the rest of
// the wait skipped) when it came. Without a stop, the clock's plain sleep.
bool WaitUnlessStopped(Session& session, std::uint32_t ms);

// Ends the command for the stop: the port closed and nothing more sent (no reset either: the
// device keeps its firmware and stays in its loader), the gauge back at 0.
Outcome EndStopped(Session& session);

}  // namespace protocol
