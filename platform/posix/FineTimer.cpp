#include "platform/FineTimer.h"

namespace platform {

// Linux timers already resolve to the microsecond: nothing to ask for.
FineTimer::FineTimer() = default;
FineTimer::~FineTimer() = default;

}  // namespace platform
