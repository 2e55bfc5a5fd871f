// The paced line's timing on made-up instants: characters one after another in each direction,
// and the USB adapter's ticks.
#include <gtest/gtest.h>

#include "tools/mtr508-sim/PacedLine.h"

namespace {

using namespace std::chrono_literals;
using sim::PacedLine;

// Every instant in these tests is an offset from this fixed point, which is also where the
// adapter's ticks are counted from.
const PacedLine::Clock::time_point kOrigin{1s};

TEST(PacedLine, CharactersToTheDeviceQueueBehindEachOther) {
    PacedLine line(1000, 0ms, kOrigin);  // 10 ms a character
    EXPECT_EQ(line.Heard(kOrigin), kOrigin + 10ms);
    EXPECT_EQ(line.Heard(kOrigin), kOrigin + 20ms) << "written together: heard one after the other";
    // The queue had emptied at +20 ms, so a character written at +50 ms is heard at +60 ms.
    EXPECT_EQ(line.Heard(kOrigin + 50ms), kOrigin + 60ms) << "an idle line starts afresh";
}

TEST(PacedLine, AnswersQueueOnTheLineBackAndWaitForTheAdaptersTick) {
    struct Case {
        const char* name;
        std::uint64_t rate;
        std::chrono::milliseconds latency;
        std::chrono::milliseconds start1, start2;
        std::chrono::milliseconds arrival1, arrival2;
    };
    // At 1000 baud six characters take 60 ms, and a second answer queues behind the first:
    // 3+60=63, then 63+60=123. With a 16 ms latency, arrival waits for the next multiple of 16 ms
    // unless it already falls on one. In "both", the second answer queues behind the first's line
    // end at 60, not behind its arrival at 64, so it ends at 120 and arrives on the tick at 128.
    const Case cases[] = {
        {"instant line", 0, 0ms, 3ms, 4ms, 3ms, 4ms},
        {"6 characters at 1000 baud", 1000, 0ms, 3ms, 4ms, 63ms, 123ms},
        {"latency only", 0, 16ms, 3ms, 20ms, 16ms, 32ms},
        {"an answer ending on a tick goes then", 0, 16ms, 16ms, 33ms, 16ms, 48ms},
        {"both", 1000, 16ms, 0ms, 0ms, 64ms, 128ms},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PacedLine line(c.rate, c.latency, kOrigin);
        EXPECT_EQ(line.Answered(kOrigin + c.start1, 6), kOrigin + c.arrival1);
        EXPECT_EQ(line.Answered(kOrigin + c.start2, 6), kOrigin + c.arrival2);
    }
}

}  // namespace
