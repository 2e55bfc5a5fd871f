// The gauge's percentage and its range, as the commands rely on them.
#include <gtest/gtest.h>

#include "toolkit/Errors.h"
#include "toolkit/Gauge.h"

namespace {

TEST(Gauge, PercentRoundsHalfToEvenAndProgressStaysInRange) {
    const struct {
        std::int64_t maxValue;
        std::int64_t progress;   // as set
        std::int64_t kept;       // as the gauge holds it
        const char* text;
    } cases[] = {
        {0, 0, 0, "0%"},
        {0, 5, 0, "0%"},          // no range: nothing to show
        {100, 50, 50, "50%"},
        {3, 1, 1, "33%"},
        {3, 2, 2, "67%"},         // rounded, not cut
        {8, 1, 1, "12%"},         // 12.5 goes to the even neighbour
        {8, 3, 3, "38%"},         // 37.5 too
        {8, 5, 5, "62%"},         // 62.5 too, downwards
        {8, 7, 7, "88%"},         // 87.5 too
        {10, 25, 10, "100%"},     // above MaxValue: held at MaxValue
        {10, -3, 0, "0%"},        // below MinValue: held at MinValue
        {5'000'000'000, 2'500'000'000, 2'500'000'000, "50%"},  // beyond 32 bits
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "MaxValue " << c.maxValue << ", Progress " << c.progress);
        toolkit::Gauge gauge("g");
        gauge.SetMaxValue(c.maxValue);
        gauge.SetProgress(c.progress);
        EXPECT_EQ(gauge.Progress(), c.kept);
        EXPECT_EQ(gauge.PercentText(), c.text);
    }
}

TEST(Gauge, MaxValueBelowProgressLowersIt) {
    toolkit::Gauge gauge("g");
    gauge.SetProgress(80);
    gauge.SetMaxValue(40);
    EXPECT_EQ(gauge.Progress(), 40);
    EXPECT_EQ(gauge.PercentText(), "100%");
}

TEST(Gauge, MaxValueBelowMinValueIsRefusedAndChangesNothing) {
    toolkit::Gauge gauge("g");
    gauge.SetMaxValue(8);
    gauge.SetProgress(3);
    const auto redraws = gauge.Redraws();
    try {
        gauge.SetMaxValue(-1);
        FAIL() << "no error";
    } catch (const toolkit::EInvalidOperation& error) {
        EXPECT_STREQ(error.what(), "Value must be between 1 and 2147483647");
    }
    EXPECT_EQ(gauge.MaxValue(), 8);
    EXPECT_EQ(gauge.Progress(), 3);
    EXPECT_EQ(gauge.PercentText(), "38%");
    EXPECT_EQ(gauge.Redraws(), redraws);
}

}  // namespace
