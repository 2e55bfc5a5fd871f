// The station's probe and its two waits, on the virtual clock with the fake device: what a probe
// sends and how long it takes, and when the waits end as the device comes, goes and its port
// disappears.
#include "protocol/DeviceProbe.h"

#include "tests/app/MainFormFixture.h"

namespace apptest {
namespace {

using protocol::Presence;

class DeviceProbe : public MainFormTest {
protected:
    DeviceProbe() { Attach({}); }

    // Runs a wait with the device present, silent or without a port for probe i as script[i]
    // says (the last entry holds from then on); returns the wait's result and counts the probes.
    // Each probe's end on the clock is kept in ends (the last one's when the wait returns).
    bool Run(bool (*wait)(const protocol::PortLine&, const std::function<bool()>&),
             const std::vector<Presence>& script, int stopAfter = -1) {
        probes = 0;
        ends.clear();
        const auto apply = [&] {
            const Presence next = script[std::min<std::size_t>(static_cast<std::size_t>(probes), script.size() - 1)];
            comm.Heal(platform::fake::CommCall::OpenDevice);
            if (next == Presence::NoPort) comm.Fail(platform::fake::CommCall::OpenDevice, platform::kErrorFileNotFound, 1);
            if (next == Presence::Busy) comm.Fail(platform::fake::CommCall::OpenDevice, platform::kErrorAccessDenied, 1);
            device->Settings().Present = next == Presence::Answered;
        };
        start = clock.NowMicroseconds();
        const bool ended = wait(form.Line(), [&] {
            if (probes > 0) ends.push_back(clock.NowMicroseconds() - std::int64_t{protocol::kProbePauseMs} * 1000);
            if (stopAfter >= 0 && probes >= stopAfter) return true;
            apply();
            ++probes;
            return false;
        });
        if (ended) ends.push_back(clock.NowMicroseconds());
        return ended;
    }

    int probes = 0;
    std::int64_t start = 0;
    std::vector<std::int64_t> ends;
};

TEST_F(DeviceProbe, AProbeIsTheWakeUpAndOneIdentifyQuietly) {
    const std::int64_t start = clock.NowMicroseconds();
    EXPECT_EQ(protocol::ProbeDevice(form.Line()), Presence::Answered);
    // Five wake-ups of 50 ms and one identify of 100 ms: no description and its second of waiting.
    EXPECT_LT(clock.NowMicroseconds() - start, 400'000);
    EXPECT_EQ(device->FramesOf("02").size(), 1u);
    EXPECT_TRUE(device->FramesOf("03").empty());
    EXPECT_EQ(std::count(device->Frames().begin(), device->Frames().end(), "kkkkk"), 5);
    EXPECT_FALSE(comm.PortOpen());
    EXPECT_TRUE(application.Events().empty()) << "no message, no sound";
    EXPECT_EQ(form.LabelNameOfHex.Caption(), app::kStatusIdentifyDevice);

    device->Settings().Present = false;
    EXPECT_EQ(protocol::ProbeDevice(form.Line()), Presence::Silent);
    EXPECT_FALSE(comm.PortOpen());

    comm.Fail(platform::fake::CommCall::OpenDevice, platform::kErrorFileNotFound, 1);
    EXPECT_EQ(protocol::ProbeDevice(form.Line()), Presence::NoPort);
    // Held by another program: the port is there, and so may be its device.
    comm.Fail(platform::fake::CommCall::OpenDevice, platform::kErrorAccessDenied, 1);
    EXPECT_EQ(protocol::ProbeDevice(form.Line()), Presence::Busy);
    EXPECT_TRUE(application.Events().empty());
}

TEST_F(DeviceProbe, WaitsEndAsTheDeviceComesAndGoes) {
    constexpr auto A = Presence::Answered;
    constexpr auto S = Presence::Silent;
    constexpr auto N = Presence::NoPort;
    constexpr auto B = Presence::Busy;
    const struct {
        const char* name;
        bool forDevice;  // WaitForDevice, else WaitUntilGone
        std::vector<Presence> script;
        int probes;
    } cases[] = {
        {"a device at once", true, {A}, 1},
        {"the port appears, then the device answers", true, {N, N, S, S, A}, 5},
        {"a port lost and back counts as nothing yet", true, {S, N, S, A}, 4},
        {"gone: its port disappears", false, {A, A, N}, 3},
        {"a busy port is no device yet", true, {B, B, S, A}, 4},
        {"a busy port keeps the written device there", false, {A, B, B, B, B, B, A, N}, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(Run(c.forDevice ? protocol::WaitForDevice : protocol::WaitUntilGone, c.script));
        EXPECT_EQ(probes, c.probes);
        EXPECT_FALSE(comm.PortOpen());
    }
    EXPECT_TRUE(application.Events().empty()) << "no message, no sound";
}

// A device that answered counts as gone once it has answered nothing for two seconds, since the
// wait began or since its last answer (a busy port counting as one): the wait ends at the first
// silent probe that ends two seconds after it, not before, however many probes that takes.
TEST_F(DeviceProbe, AWrittenDeviceIsGoneAfterTwoSecondsOfSilence) {
    constexpr auto A = Presence::Answered;
    constexpr auto S = Presence::Silent;
    constexpr auto B = Presence::Busy;
    constexpr std::int64_t kLimit = std::int64_t{protocol::kSilenceUntilGoneMs} * 1000;
    const struct {
        const char* name;
        std::vector<Presence> script;
    } cases[] = {
        {"silent from the start", {S}},
        {"silent after answers", {A, A, S}},
        {"an answer between silences starts the silence again", {S, S, A, S}},
        {"a busy port breaks a silence", {S, S, B, S, S, B, S}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Run(protocol::WaitUntilGone, c.script));
        ASSERT_EQ(ends.size(), static_cast<std::size_t>(probes));
        // Where the last silence began: the wait's start, or the end of the last probe that answered.
        std::int64_t heard = start;
        for (int i = 0; i + 1 < probes; ++i) {
            if (c.script[std::min<std::size_t>(static_cast<std::size_t>(i), c.script.size() - 1)] != S) heard = ends[i];
        }
        EXPECT_EQ(c.script[std::min<std::size_t>(static_cast<std::size_t>(probes - 1), c.script.size() - 1)], S);
        EXPECT_GE(ends.back() - heard, kLimit);
        ASSERT_GE(probes, 2);
        EXPECT_LT(ends[static_cast<std::size_t>(probes) - 2] - heard, kLimit) << "a probe too many";
    }
}

// While the wait looks for the written device to go, a probe sends the identify up to three times:
// two answers lost in a row are no silence.
TEST_F(DeviceProbe, ALostAnswerIsNoSilence) {
    device->Silent = [](const std::string&, int count) { return count % 3 != 2; };
    EXPECT_EQ(protocol::ProbeDevice(form.Line(), protocol::kGoneProbeTries), Presence::Answered);
    EXPECT_EQ(device->FramesOf("02").size(), 3u);
    // The wait for a device keeps to one identify a probe.
    EXPECT_EQ(protocol::ProbeDevice(form.Line()), Presence::Silent);
    EXPECT_EQ(device->FramesOf("02").size(), 4u);
    EXPECT_FALSE(comm.PortOpen());
}

TEST_F(DeviceProbe, AStopEndsTheWaitBetweenProbes) {
    const std::int64_t start = clock.NowMicroseconds();
    EXPECT_FALSE(Run(protocol::WaitForDevice, {Presence::Silent}, 4));
    EXPECT_EQ(probes, 4);
    EXPECT_FALSE(Run(protocol::WaitUntilGone, {Presence::Answered}, 2));
    EXPECT_EQ(probes, 2);
    // Each probe and the pause after it took their time on the clock, not more.
    const std::int64_t perProbe = (5 * 50 + 100 + protocol::kProbePauseMs) * 1000;
    EXPECT_GE(clock.NowMicroseconds() - start, 6 * perProbe);
    EXPECT_LT(clock.NowMicroseconds() - start, 6 * perProbe + 6 * 50'000);
}

}  // namespace
}  // namespace apptest
