// The stop that only the command line asks for (StopRequested), with both write engines: during
// identification and before the first erase it leaves the device untouched; once the pages run
// it ends the write within a second wherever the write is.
#include "tests/app/MainFormFixture.h"

#include <algorithm>
#include <limits>
#include <tuple>

#include "protocol/CancelAndReset.h"
#include "protocol/Session.h"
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

namespace apptest {
namespace {

using protocol::WritePhase;

// Once the pages run, what brings the stop: the moment it comes at.
enum class Trigger {
    FailedAttempts,  // the n-th failed attempt has been counted: between two attempts
    EraseFrame,      // the device has heard its n-th erase frame
    Block,           // page 0 is written and block n of page 1
    Complete,        // every page has been acknowledged: the final reset begins
};

struct AfterEraseCase {
    const char* name;
    bool specified, fast;  // the engines it is run with
    int silentErases;      // the device ignores this many of its first erase frames (-1: all)
    Trigger trigger;
    int n;
    std::int64_t afterUs;  // the stop comes this long after its trigger
    WritePhase phase;
    int pagesWritten;
    std::size_t erases;  // erase frames sent
    std::size_t resets;  // reset frames sent
};

const AfterEraseCase kAfterEraseCases[] = {
    // A device that went silent after identification: page 0's erase is retried.
    {"BetweenAttempts", true, true, -1, Trigger::FailedAttempts, 3, 0, WritePhase::Partial, 0, 3, 0},
    {"RetriesOfPageZerosErase", true, true, -1, Trigger::EraseFrame, 5, 0, WritePhase::Partial, 0, 5, 0},
    // 100 ms into the wait after the 250th erase frame: the specified step's delay of 249 ms, the
    // fast exchange's time-out of some 280 ms.
    {"InsideAWait", true, true, -1, Trigger::EraseFrame, 250, 100'000, WritePhase::Partial, 0, 250, 0},
    {"MidPage", true, true, 0, Trigger::Block, 1, 0, WritePhase::Partial, 1, 2, 0},
    // The erase answered at its 101st attempt: the fast step then leaves the line for as long as
    // the step took (some 8 s) before the next frame; the stop comes a second into that.
    {"DrainAfterARetriedStep", false, true, 100, Trigger::EraseFrame, 101, 1'000'000, WritePhase::Partial, 0, 101, 0},
    {"BeforeTheFinalReset", true, true, 0, Trigger::Complete, 0, 0, WritePhase::Complete, 3, 3, 0},
    // Within the 100 ms between the two reset frames.
    {"InTheFinalResetsWait", true, true, 0, Trigger::Complete, 0, 50'000, WritePhase::Complete, 3, 3, 1},
};

void PrintTo(const AfterEraseCase& c, std::ostream* out) {
    *out << c.name;
}

// What the write tells, for the triggers.
class Moments : public protocol::CommandObserver {
public:
    std::function<void(int failures)> Failed;
    std::function<void(const protocol::Progress&)> Moved;
    std::function<void(WritePhase)> Entered;
    std::vector<protocol::Message> Messages;

    void Delays(const int (&delays)[3]) override {
        if (Failed) Failed(delays[0] + delays[1] + delays[2]);
    }
    void Progressed(const protocol::Progress& progress) override {
        if (Moved) Moved(progress);
    }
    void PhaseChanged(WritePhase phase) override {
        if (Entered) Entered(phase);
    }
    void Shown(const protocol::Message& message) override { Messages.push_back(message); }
};

class CommandLineStopAfterErase : public MainFormTest,
                                  public ::testing::WithParamInterface<std::tuple<AfterEraseCase, bool>> {};

TEST_P(CommandLineStopAfterErase, EndsTheWriteWithinASecondWhereverItIs) {
    const auto& [c, fast] = GetParam();
    constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();
    std::int64_t stopAt = kNever;
    const auto comeIn = [&](std::int64_t afterUs) {
        if (stopAt == kNever) stopAt = clock.NowMicroseconds() + afterUs;
    };
    auto& dev = Attach({.BlocksPerPage = 2, .BlockSize = 4, .PageCount = 3, .Description = "171001"});
    dev.Silent = [&, c = c](const std::string& frame, int count) {
        if (frame.compare(1, 2, "04") != 0) return false;
        if (c.trigger == Trigger::EraseFrame && count + 1 == c.n) comeIn(c.afterUs);
        return c.silentErases < 0 || count < c.silentErases;
    };
    Moments moments;
    moments.Failed = [&, c = c](int failures) {
        if (c.trigger == Trigger::FailedAttempts && failures == c.n) comeIn(c.afterUs);
    };
    moments.Moved = [&, c = c](const protocol::Progress& progress) {
        if (c.trigger == Trigger::Block && progress.Value == 1 && progress.Block == c.n) comeIn(c.afterUs);
    };
    moments.Entered = [&, c = c](WritePhase phase) {
        if (c.trigger == Trigger::Complete && phase == WritePhase::Complete) comeIn(c.afterUs);
    };
    // When the last frame went out.
    std::int64_t lastSentUs = 0;
    comm.OnWrite = [&](std::string_view bytes) {
        lastSentUs = clock.NowMicroseconds();
        device->Received(std::string(bytes));
    };
    bool cancelled = false;
    const std::function<bool()> stop = [&] { return clock.NowMicroseconds() >= stopAt; };
    const protocol::FirmwareImage image{form.FlashImage, form.FlashImageEnd, "fw.hex"};
    protocol::Session session(form.Line(), moments, {cancelled, stop},
                              {.Policy = fast ? protocol::ExchangePolicy::Fast : protocol::ExchangePolicy::Specified},
                              &image);

    const protocol::CommandResult result = protocol::WriteFirmware(session);

    ASSERT_NE(stopAt, kNever) << "the trigger never came";
    EXPECT_EQ(result.Outcome, Outcome::Stopped);
    EXPECT_EQ(result.Phase, c.phase);
    EXPECT_EQ(result.PagesWritten, c.pagesWritten);
    // Seen within a second, nothing sent after it.
    EXPECT_GE(result.EndedUs, stopAt);
    EXPECT_LE(result.EndedUs - stopAt, 1'000'000);
    EXPECT_LE(lastSentUs, stopAt);
    EXPECT_EQ(dev.FramesOf("04").size(), c.erases);
    EXPECT_EQ(dev.FramesOf("01").size(), c.resets);
    EXPECT_FALSE(form.BComPort1.IsOpen());
    // The core says nothing of a stop: the command line does.
    EXPECT_TRUE(moments.Messages.empty());
    if (c.phase == WritePhase::Complete) {
        EXPECT_EQ(dev.Memory(), form.FlashImage);
    } else {
        EXPECT_NE(dev.Memory(), form.FlashImage);
        EXPECT_EQ(dev.Memory().substr(0, 16 * c.pagesWritten), form.FlashImage.substr(0, 16 * c.pagesWritten));
    }
}

// The reset command stopped within its wait between the two reset frames: the second is never
// sent, nothing is said, the port is closed.
TEST_F(MainFormTest, TheResetCommandEndsAtTheStop) {
    auto& dev = Attach({});
    std::int64_t stopAt = std::numeric_limits<std::int64_t>::max();
    dev.Silent = [&](const std::string& frame, int) {
        if (frame.compare(1, 2, "01") == 0) stopAt = std::min(stopAt, clock.NowMicroseconds() + 50'000);
        return false;
    };
    Moments moments;
    bool cancelled = false;
    const std::function<bool()> stop = [&] { return clock.NowMicroseconds() >= stopAt; };
    protocol::Session session(form.Line(), moments, {cancelled, stop});

    const protocol::CommandResult result = protocol::ResetDevice(session);

    EXPECT_EQ(result.Outcome, Outcome::Stopped);
    EXPECT_EQ(dev.FramesOf("01").size(), 1u);
    EXPECT_LE(result.EndedUs - stopAt, 1'000'000);
    EXPECT_TRUE(moments.Messages.empty());
    EXPECT_FALSE(form.BComPort1.IsOpen());
}

std::vector<std::tuple<AfterEraseCase, bool>> AfterEraseRuns() {
    std::vector<std::tuple<AfterEraseCase, bool>> runs;
    for (const auto& c : kAfterEraseCases) {
        if (c.specified) runs.emplace_back(c, false);
        if (c.fast) runs.emplace_back(c, true);
    }
    return runs;
}

INSTANTIATE_TEST_SUITE_P(BothEngines, CommandLineStopAfterErase, ::testing::ValuesIn(AfterEraseRuns()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "Fast" : "");
                         });

}  // namespace
}  // namespace apptest
