// The stop that only the command line asks for (StopRequested): honoured during identification
// and before the first erase, with both write engines; never once the pages run.
#include "tests/app/MainFormFixture.h"

#include <tuple>

#include "protocol/WriteFirmware.h"

namespace apptest {
namespace {

using protocol::Outcome;

struct StopCase {
    const char* name;
    const char* stopFrom;  // the stop is asked for from the first frame of this code on (""
                           // once the checks have passed and the status line says writing)
    Outcome outcome;
    std::size_t describes;     // describe frames sent
    std::int64_t latestEndUs;  // the command has ended by then
};

void PrintTo(const StopCase& c, std::ostream* out) {
    *out << c.name;
}

const StopCase kStopCases[] = {
    // During the wait after the first identify frame: the rest of identification is skipped.
    {"IdentifyFrame", "02", Outcome::Stopped, 0, 350'000},
    // During the second's wait after the describe frame, before the checks and the first erase.
    {"DescribeFrame", "03", Outcome::Stopped, 1, 1'000'000},
    // After the checks, at the pump before the first erase.
    {"ChecksPassed", "", Outcome::Stopped, 1, 2'000'000},
    // Once the pages run the stop is not asked for: the command line uses Ctrl+Del then.
    {"FirstErase", "04", Outcome::Done, 1, 60'000'000},
};

// A fresh window and device per case: a stopped identification leaves its answer on the line.
class CommandLineStop : public MainFormTest, public ::testing::WithParamInterface<std::tuple<StopCase, bool>> {};

TEST_P(CommandLineStop, AStopBeforeTheFirstEraseLeavesTheDeviceUntouched) {
    const auto& [c, fast] = GetParam();
    auto& dev = Attach({.BlocksPerPage = 2, .BlockSize = 4, .PageCount = 3, .Description = "171001"});
    form.StopRequested = [this, &dev, stopFrom = std::string(c.stopFrom)] {
        return stopFrom.empty() ? form.LabelNameOfHex.Caption() == protocol::kStatusWriting
                                : !dev.FramesOf(stopFrom).empty();
    };

    application.Run([&, fast = fast] { fast ? form.FastWriteClick() : form.ButtonWriteClick(); });

    EXPECT_EQ(form.LastOutcome(), c.outcome);
    EXPECT_EQ(dev.FramesOf("03").size(), c.describes);
    // Ended at the stop, without the rest of identification's waits (5 x 50 ms, then 100 ms
    // after the identify frame and 1000 ms after the describe frame).
    EXPECT_LE(clock.NowMicroseconds(), c.latestEndUs);
    if (c.outcome == Outcome::Done) {
        EXPECT_EQ(dev.Memory(), form.FlashImage);
        return;
    }
    EXPECT_EQ(form.WritePhase, protocol::WritePhase::Untouched);
    EXPECT_TRUE(dev.FramesOf("04").empty());
    EXPECT_TRUE(dev.FramesOf("01").empty()) << "the device was reset";
    EXPECT_EQ(dev.Frames().back().substr(0, 3), c.describes ? "k03" : "k02");
    EXPECT_FALSE(form.BComPort1.IsOpen());
    if (*c.stopFrom) {
        EXPECT_NE(form.LabelNameOfHex.Caption(), protocol::kStatusWriting);
    }
    EXPECT_EQ(form.ProgressbarReadWrite.Progress(), 0);
    EXPECT_TRUE(Messages().empty());
}

INSTANTIATE_TEST_SUITE_P(BothEngines, CommandLineStop,
                         ::testing::Combine(::testing::ValuesIn(kStopCases), ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "Fast" : "");
                         });

}  // namespace
}  // namespace apptest
