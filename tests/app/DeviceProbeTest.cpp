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
    bool Run(bool (*wait)(const protocol::PortLine&, const std::function<bool()>&),
             const std::vector<Presence>& script, int stopAfter = -1) {
        probes = 0;
        const auto apply = [&] {
            const Presence next = script[std::min<std::size_t>(static_cast<std::size_t>(probes), script.size() - 1)];
            comm.Heal(platform::fake::CommCall::OpenDevice);
            if (next == Presence::NoPort) comm.Fail(platform::fake::CommCall::OpenDevice, platform::kErrorFileNotFound, 1);
            if (next == Presence::Busy) comm.Fail(platform::fake::CommCall::OpenDevice, platform::kErrorAccessDenied, 1);
            device->Settings().Present = next == Presence::Answered;
        };
        return wait(form.Line(), [&] {
            if (stopAfter >= 0 && probes >= stopAfter) return true;
            apply();
            ++probes;
            return false;
        });
    }

    int probes = 0;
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
        {"gone: three silent probes in a row", false, {A, S, S, S}, 4},
        {"an answer between silences starts the count again", false, {S, S, A, S, S, S}, 6},
        {"a busy port is no device yet", true, {B, B, S, A}, 4},
        {"a busy port keeps the written device there", false, {A, B, B, B, B, B, A, N}, 8},
        {"a busy port breaks a row of silences", false, {S, S, B, S, S, B, S, S, S}, 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(Run(c.forDevice ? protocol::WaitForDevice : protocol::WaitUntilGone, c.script));
        EXPECT_EQ(probes, c.probes);
        EXPECT_FALSE(comm.PortOpen());
    }
    EXPECT_TRUE(application.Events().empty()) << "no message, no sound";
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
