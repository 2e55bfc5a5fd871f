#include "protocol/StopRequest.h"

#include <algorithm>

namespace protocol {

bool StopRequested(const CommandContext& context) {
    return context.StopRequested && context.StopRequested();
}

bool WaitUnlessStopped(const CommandContext& context, std::uint32_t ms) {
    if (!context.StopRequested) {
        context.Clock.Sleep(ms);
        return false;
    }
    for (std::uint32_t slept = 0; slept < ms; slept += kStopSliceMs) {
        if (context.StopRequested()) return true;
        context.Clock.Sleep(std::min(kStopSliceMs, ms - slept));
    }
    return context.StopRequested();
}

Outcome EndStopped(const CommandContext& context) {
    context.BComPort1.Close();
    context.ProgressbarReadWrite.SetProgress(0);
    return Outcome::Stopped;
}

}  // namespace protocol
