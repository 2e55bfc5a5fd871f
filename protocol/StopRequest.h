#pragma once
// The two ways to stop a command. The user's cancel (Ctrl+Del in the window) ends a running write
// at the next page or after the next failed attempt, with part of the firmware written. The
// command line's stop (Ctrl+C and the stop signals, a station's request to its worker) is asked
// wherever the command is: before every frame and every attempt, and within every wait of its
// own (in slices of kStopSliceMs) and every read that may last longer than a slice; the command
// then ends at once with the port closed, nothing more sent (Stopped), how far a write had gone
// in the result's phase.
#include <cstdint>
#include <functional>

#include "protocol/Outcome.h"

namespace protocol {

class Session;

struct StopRequest {
    bool& Cancelled;
    // The command line's stop; empty: never (the window).
    const std::function<bool()>& Requested;
};

// The longest a stop waits to be seen during one of a command's waits.
inline constexpr std::uint32_t kStopSliceMs = 50;

bool StopRequested(const Session& session);

// Waits ms, in slices of kStopSliceMs between which the stop is asked for; true (the rest of
// the wait skipped) when it came. Without a stop, the clock's plain sleep.
bool WaitUnlessStopped(Session& session, std::uint32_t ms);

// Ends the command for the stop: the port closed and nothing more sent (no reset either: the
// device stays as the stop found it), the gauge back at 0.
Outcome EndStopped(Session& session);

}  // namespace protocol
