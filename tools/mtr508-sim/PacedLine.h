#pragma once
// The timing of a paced serial line between the host and the simulated device, for a
// pseudo-terminal that hands over at once whatever is written into it: each character takes 10
// bits at the line's rate, one after another in each direction, and a USB adapter's latency
// timer holds what comes back until its next tick. A rate of 0 paces nothing; a latency of 0
// holds nothing.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>

namespace sim {

class PacedLine {
public:
    using Clock = std::chrono::steady_clock;

    PacedLine(std::uint64_t rate, std::chrono::milliseconds latency, Clock::time_point origin)
        : character_(rate ? std::chrono::nanoseconds(10'000'000'000 / rate) : std::chrono::nanoseconds(0)),
          latency_(std::chrono::duration_cast<Clock::duration>(latency)), origin_(origin) {}

    // When the device has heard the last bit of a character that the host wrote at `written`.
    Clock::time_point Heard(Clock::time_point written) {
        toDeviceFree_ = std::max(toDeviceFree_, written) + character_;
        return toDeviceFree_;
    }

    // When the host gets an answer of `characters` that the device starts to send at `start`: its
    // last character sent once the line back is free, then the adapter's next tick.
    Clock::time_point Answered(Clock::time_point start, std::size_t characters) {
        toHostFree_ = std::max(toHostFree_, start) + character_ * static_cast<long>(characters);
        if (latency_ == Clock::duration::zero()) return toHostFree_;
        const auto ticks = (toHostFree_ - origin_ + latency_ - Clock::duration(1)) / latency_;
        return origin_ + ticks * latency_;
    }

private:
    std::chrono::nanoseconds character_;
    Clock::duration latency_;
    Clock::time_point origin_;
    Clock::time_point toDeviceFree_{};
    Clock::time_point toHostFree_{};
};

}  // namespace sim
