/*
 * Asks for the command line's stop, waits in slices that the stop can cut short, and ends a
 * command once the stop has come.
 */
#include "protocol/StopRequest.h"

#include <algorithm>

#include "protocol/Session.h"

namespace protocol {

bool StopRequested(const Session& session) {
    return session.Stop.Requested && session.Stop.Requested();
}

bool WaitUnlessStopped(Session& session, std::uint32_t ms) {
    platform::Clock& clock = session.Line.Clock;
    if (!session.Stop.Requested) {
        clock.Sleep(ms);
        return false;
    }
    // With ms 120 it sleeps 50, 50 and 20, asking before each slice; the ask after the loop sees a
    // stop that came during the last slice.
    for (std::uint32_t slept = 0; slept < ms; slept += kStopSliceMs) {
        if (session.Stop.Requested()) return true;
        clock.Sleep(std::min(kStopSliceMs, ms - slept));
    }
    return session.Stop.Requested();
}

Outcome EndStopped(Session& session) {
    session.Line.Port.Close();
    session.Gauge(0);
    return Outcome::Stopped;
}

}  // namespace protocol
