// The device commands run without a window: an observer that only records, and the result that
// a front end reads instead of the window's controls.
#include "tests/app/MainFormFixture.h"

#include "protocol/CancelAndReset.h"
#include "protocol/IdentifyDevice.h"
#include "protocol/Session.h"
#include "protocol/WriteFirmware.h"

namespace apptest {
namespace {

using protocol::MessageId;
using protocol::Outcome;

class Recorder : public protocol::CommandObserver {
public:
    void Status(const std::string& text) override { statuses.push_back(text); }
    void LogLine(std::string_view, std::string_view) override { ++logLines; }
    void Shown(const protocol::Message& message) override { messages.push_back(message); }
    void WriteBegins() override { ++writeBegins; }
    void Progressed(const protocol::Progress& progress) override {
        if (progressed) progressed(progress);
    }
    std::function<void(const protocol::Progress&)> progressed;
    std::vector<std::string> statuses;
    std::vector<protocol::Message> messages;
    int logLines = 0;
    int writeBegins = 0;
};

class CoreCommand : public MainFormTest {
protected:
    protocol::CommandResult Run(protocol::CommandResult (*command)(protocol::Session&),
                                protocol::CommandOptions options = {}) {
        const protocol::FirmwareImage image{form.FlashImage, form.FlashImageEnd, "dir/fw.hex"};
        protocol::Session session(form.Line(), recorder, {cancelled, stop}, options, &image);
        return command(session);
    }
    Recorder recorder;
    bool cancelled = false;
    std::function<bool()> stop;
};

TEST_F(CoreCommand, AWriteReturnsWhatItDidWithEitherPolicy) {
    for (const auto policy : {protocol::ExchangePolicy::Specified, protocol::ExchangePolicy::Fast}) {
        SCOPED_TRACE(static_cast<int>(policy));
        recorder = {};
        auto& dev = Attach({.BlocksPerPage = 2, .BlockSize = 4, .PageCount = 3});
        form.FlashImage.replace(2 * 8, 16, 16, 'F');  // the second page blank
        // The second write frame fails once.
        dev.Silent = [](const std::string& frame, int count) { return frame.compare(1, 2, "05") == 0 && count == 1; };

        const auto result = Run(protocol::WriteFirmware, {.Policy = policy});

        EXPECT_EQ(result.Outcome, Outcome::Done);
        EXPECT_EQ(result.Phase, protocol::WritePhase::Complete);
        EXPECT_EQ(dev.Memory(), form.FlashImage);
        EXPECT_TRUE(result.Identified);
        EXPECT_EQ(result.Device, (protocol::DeviceInfo{"02", 2, 4, 3}));
        EXPECT_EQ(result.Description, "171114");
        EXPECT_TRUE(result.WriteStarted);
        EXPECT_EQ(result.PagesWritten, 3);
        EXPECT_EQ(result.BytesWritten, 24u);
        const bool fast = policy == protocol::ExchangePolicy::Fast;
        EXPECT_EQ(result.PagesOnlyErased, fast ? 1 : 0);
        // Erases, writes and flashes, the failed attempt included; the fast policy skips the
        // blank page's blocks.
        EXPECT_EQ(result.Exchanges, fast ? 3 + 4 + 4 + 1 : 3 + 6 + 6 + 1);
        EXPECT_EQ(result.Exchanges, recorder.logLines);
        EXPECT_EQ(result.FailedAttempts, 1);
        EXPECT_EQ(result.Delays[1], 1);
        EXPECT_EQ(result.LastMessage, MessageId::Written);
        EXPECT_LE(result.StartedUs, result.WriteStartedUs);
        EXPECT_LT(result.WriteStartedUs, result.EndedUs);
        EXPECT_EQ(recorder.writeBegins, 1);
        EXPECT_FALSE(form.BComPort1.IsOpen());
    }
}

TEST_F(CoreCommand, EveryEndTellsItsMessageIdKindAndStatus) {
    struct Case {
        const char* name;
        testsupport::FakeDevice::Config config;
        Outcome outcome;
        std::vector<MessageId> ids;
        protocol::MessageKind lastKind;
    };
    const Case cases[] = {
        {"no device", {.Present = false}, Outcome::DeviceNotFound, {MessageId::NotFound}, protocol::MessageKind::Error},
        {"loader", {.Loader = "03"}, Outcome::LoaderRefused, {MessageId::LoaderRefused}, protocol::MessageKind::Error},
        {"same version", {.Description = "171115"}, Outcome::VersionRefused, {MessageId::SameVersion},
         protocol::MessageKind::Error},
        {"too small", {.PageCount = 1}, Outcome::GeometryRefused, {MessageId::FirmwareDoesNotFit},
         protocol::MessageKind::Error},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder = {};
        Attach({});
        form.FlashImageEnd = 24;
        auto& dev = *device;
        dev.Settings() = c.config;

        const auto result = Run(protocol::WriteFirmware);

        EXPECT_EQ(result.Outcome, c.outcome);
        EXPECT_EQ(result.Phase, protocol::WritePhase::Untouched);
        std::vector<MessageId> ids;
        for (const auto& message : recorder.messages) ids.push_back(message.Id);
        EXPECT_EQ(ids, c.ids);
        EXPECT_EQ(recorder.messages.back().Kind, c.lastKind);
        EXPECT_EQ(result.LastMessage, c.ids.back());
        EXPECT_FALSE(result.WriteStarted);
        EXPECT_TRUE(dev.FramesOf("04").empty());
    }

    // A step that is never acknowledged: its error, then the warning; the status names the file.
    recorder = {};
    auto& dev = Attach({});
    dev.Silent = [](const std::string& frame, int) { return frame.compare(1, 2, "06") == 0; };
    const auto failed = Run(protocol::WriteFirmware, {.Policy = protocol::ExchangePolicy::Fast});
    EXPECT_EQ(failed.Outcome, Outcome::WriteError);
    EXPECT_EQ(failed.Phase, protocol::WritePhase::Partial);
    ASSERT_EQ(recorder.messages.size(), 2u);
    EXPECT_EQ(recorder.messages[0].Id, MessageId::FlashFailed);
    EXPECT_EQ(recorder.messages[0].Sound, protocol::Sound::FailureTones);
    EXPECT_EQ(recorder.messages[1].Id, MessageId::PartialWrite);
    EXPECT_EQ(recorder.messages[1].Kind, protocol::MessageKind::Warning);
    EXPECT_EQ(recorder.statuses.back(), "Мікропрограма : fw.hex - помилка");
    EXPECT_EQ(failed.FailedAttempts, 400);

    // Identify and reset.
    recorder = {};
    Attach({});
    const auto identified = Run(protocol::IdentifyCommand);
    EXPECT_EQ(identified.Outcome, Outcome::Identified);
    ASSERT_EQ(recorder.messages.size(), 2u);
    EXPECT_EQ(recorder.messages[0].Id, MessageId::Identified);
    EXPECT_EQ(recorder.messages[0].Kind, protocol::MessageKind::Result);
    EXPECT_EQ(recorder.messages[1].Kind, protocol::MessageKind::Prompt);
    const auto reset = Run(protocol::ResetDevice);
    EXPECT_EQ(reset.Outcome, Outcome::Reset);
    EXPECT_EQ(reset.LastMessage, MessageId::DeviceReset);
}

// The gate compares the device's version with the options' target version, the built-in
// firmware's when none is given (as the window always has it).
TEST_F(CoreCommand, TheGateHoldsAgainstTheTargetVersion) {
    const struct {
        const char* target;
        const char* description;
        Outcome outcome;
        MessageId last;
    } cases[] = {
        {"", "171115", Outcome::VersionRefused, MessageId::SameVersion},
        {"", "171116", Outcome::VersionRefused, MessageId::NewerVersion},
        {"", "171114", Outcome::Done, MessageId::Written},
        {"171120", "171116", Outcome::Done, MessageId::Written},
        {"171120", "171120", Outcome::VersionRefused, MessageId::SameVersion},
        {"171120", "171121", Outcome::VersionRefused, MessageId::NewerVersion},
        {"171120", "17112", Outcome::VersionRefused, MessageId::UnknownVersion},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.target) + " against " + c.description);
        recorder = {};
        auto& dev = Attach({.Description = c.description});
        form.FlashImageEnd = 24;

        const auto result = Run(protocol::WriteFirmware, {.TargetVersion = c.target});

        EXPECT_EQ(result.Outcome, c.outcome);
        EXPECT_EQ(result.LastMessage, c.last);
        EXPECT_EQ(dev.FramesOf("04").empty(), c.outcome != Outcome::Done);
    }
}

// A stall time-out ends a write whose device has acknowledged nothing for that long, with the
// error its step gives after the failure limit; a device that keeps acknowledging, however
// slowly overall, is written whole.
TEST_F(CoreCommand, AStallTimeOutEndsAWriteWhoseDeviceStoppedAcknowledging) {
    constexpr std::uint32_t kStallMs = 1500;
    for (const auto policy : {protocol::ExchangePolicy::Specified, protocol::ExchangePolicy::Fast}) {
        SCOPED_TRACE(static_cast<int>(policy));
        {
            recorder = {};
            auto& dev = Attach({.BlocksPerPage = 2, .BlockSize = 4, .PageCount = 3});
            // The second page's erase is never acknowledged.
            dev.Silent = [](const std::string& frame, int) { return frame == "k040000080C;"; };
            std::int64_t lastAcknowledgedUs = 0;
            recorder.progressed = [&](const protocol::Progress& progress) {
                if (progress.Value == 1 && progress.Of == 3 && lastAcknowledgedUs == 0) {
                    lastAcknowledgedUs = clock.NowMicroseconds();
                }
            };

            const auto result = Run(protocol::WriteFirmware, {.Policy = policy, .StallTimeoutMs = kStallMs});

            EXPECT_EQ(result.Outcome, Outcome::WriteError);
            EXPECT_EQ(result.Phase, protocol::WritePhase::Partial);
            EXPECT_EQ(result.PagesWritten, 1);
            const auto erases = dev.FramesOf("04").size();
            EXPECT_GT(erases, 2u);
            EXPECT_LT(erases, 100u);
            ASSERT_GE(recorder.messages.size(), 2u);
            EXPECT_EQ(recorder.messages[recorder.messages.size() - 2].Id, MessageId::EraseFailed);
            EXPECT_EQ(recorder.messages[recorder.messages.size() - 2].Text,
                      std::string(protocol::kEraseErrorPrefix) + "000008");
            EXPECT_EQ(recorder.messages.back().Id, MessageId::PartialWrite);
            // It ended once the window had passed since the first page's last acknowledgement,
            // within one more attempt.
            ASSERT_GT(lastAcknowledgedUs, 0);
            EXPECT_GE(result.EndedUs - lastAcknowledgedUs, std::int64_t{kStallMs} * 1000);
            EXPECT_LT(result.EndedUs - lastAcknowledgedUs, std::int64_t{kStallMs + 600} * 1000);
        }
        {
            recorder = {};
            auto& dev = Attach({.BlocksPerPage = 2, .BlockSize = 4, .PageCount = 16});
            // Every frame is answered on its third attempt: the write takes longer than the
            // window, each step well within it.
            dev.Silent = [](const std::string& frame, int count) {
                const std::string code = frame.substr(1, 2);
                return (code == "04" || code == "05" || code == "06") && count % 3 != 0;
            };

            constexpr std::uint32_t kShortStallMs = 500;
            const auto result = Run(protocol::WriteFirmware, {.Policy = policy, .StallTimeoutMs = kShortStallMs});

            EXPECT_EQ(result.Outcome, Outcome::Done);
            EXPECT_EQ(dev.Memory(), form.FlashImage);
            EXPECT_GT(result.EndedUs - result.WriteStartedUs, std::int64_t{4 * kShortStallMs} * 1000);
        }
    }
}

// A dry run ends where the write would erase first: with the write's own refusal (messages,
// outcome, the reset) when the write refuses the device, and with WouldWrite, nothing said and
// nothing sent after identification, when the write would write it.
TEST_F(CoreCommand, ADryRunEndsBeforeTheFirstEraseWithTheWritesVerdict) {
    struct Case {
        const char* name;
        testsupport::FakeDevice::Config config;
        bool force = false;
    };
    const Case cases[] = {
        {"older version", {}},
        {"same version", {.Description = "171115"}},
        {"same version, forced", {.Description = "171115"}, true},
        {"newer version, forced", {.Description = "171116"}, true},
        {"no version, forced", {.Description = "MT-R508"}, true},
        {"too small", {.PageCount = 1}},
        {"no blocks", {.BlocksPerPage = 0}},
        {"loader", {.Loader = "03"}},
        {"no device", {.Present = false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto run = [&](protocol::CommandResult (*command)(protocol::Session&)) {
            recorder = {};
            Attach({});
            form.FlashImageEnd = 24;
            device->Settings() = c.config;
            return Run(command, {.ForceVersion = c.force});
        };
        const auto written = run(protocol::WriteFirmware);
        const std::vector<protocol::Message> writeMessages = recorder.messages;
        const bool leftOpen = form.BComPort1.IsOpen();  // after a refused loader, as the window has it

        const auto dry = run(protocol::DryRunWrite);
        EXPECT_EQ(dry.Outcome, written.Outcome == Outcome::Done ? Outcome::WouldWrite : written.Outcome);
        EXPECT_EQ(dry.Phase, protocol::WritePhase::Untouched);
        EXPECT_FALSE(dry.WriteStarted);
        EXPECT_EQ(recorder.writeBegins, 0);
        EXPECT_TRUE(device->FramesOf("04").empty());
        if (written.Outcome == Outcome::Done) {
            EXPECT_TRUE(recorder.messages.empty());
            EXPECT_TRUE(device->FramesOf("01").empty()) << "reset";
        } else {
            ASSERT_EQ(recorder.messages.size(), writeMessages.size());
            for (std::size_t i = 0; i < writeMessages.size(); ++i) {
                EXPECT_EQ(recorder.messages[i].Id, writeMessages[i].Id);
                EXPECT_EQ(recorder.messages[i].Text, writeMessages[i].Text);
            }
        }
        EXPECT_EQ(form.BComPort1.IsOpen(), leftOpen);
    }
}

// The device's identify answer comes at once; then it works for busyUs, keeps what it hears
// meanwhile and answers all of it when the work ends, at once, in order.
void BusyAfterIdentify(testsupport::FakeDevice& dev, platform::fake::VirtualClock& clock,
                       platform::fake::FakeCommApi& comm, std::int64_t busyUs) {
    auto busyUntil = std::make_shared<std::int64_t>(0);
    dev.Deliver = [&clock, &comm, busyUs, busyUntil](const std::string& bytes, std::int64_t after) {
        const std::int64_t now = clock.NowMicroseconds();
        const std::int64_t at = std::max(now + after, *busyUntil);
        if (bytes.compare(0, 3, "k82") == 0) *busyUntil = at + busyUs;
        comm.Deliver(bytes, at - now);
    };
}

// A device busy after its identify answer, which answers the frames it heard meanwhile in a burst
// once free, is identified and written by both policies with the command line's version rule, as
// long as its describe answer comes within what the Write command's exchanges take (the identify
// reply's wait of 100 ms, the describe reply's of 1000 ms and its read of up to 1001 ms). The
// fast policy sends the describe frame again while nothing answers, and the burst then holds an
// answer to each: the first is the description. Busier than that, the describe answer comes too
// late for both: no version, nothing erased.
TEST_F(CoreCommand, ADeviceBusyAfterItsIdentifyAnswerIsWrittenByEitherPolicy) {
    const struct {
        std::int64_t busyMs;
        Outcome outcome;
    } cases[] = {{0, Outcome::Done},    {100, Outcome::Done},  {300, Outcome::Done},
                 {1000, Outcome::Done}, {1900, Outcome::Done}, {2300, Outcome::VersionRefused}};
    for (const auto policy : {protocol::ExchangePolicy::Specified, protocol::ExchangePolicy::Fast}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::to_string(c.busyMs) + " ms, policy " + std::to_string(static_cast<int>(policy)));
            recorder = {};
            auto& dev = Attach({.BlocksPerPage = 2, .BlockSize = 4, .PageCount = 3});
            BusyAfterIdentify(dev, clock, comm, c.busyMs * 1000);

            const auto result = Run(protocol::WriteFirmware, {.Policy = policy, .StrictVersion = true});

            EXPECT_EQ(result.Outcome, c.outcome);
            if (c.outcome == Outcome::Done) {
                EXPECT_EQ(result.Description, "171114");
                EXPECT_EQ(dev.Memory(), form.FlashImage);
                EXPECT_EQ(result.FailedAttempts, 0);
            } else {
                EXPECT_EQ(result.LastMessage, MessageId::UnknownVersion);
                EXPECT_TRUE(dev.FramesOf("04").empty());
            }
            EXPECT_EQ(dev.FramesOf("02").size(), 1u);
            const bool resent = policy == protocol::ExchangePolicy::Fast && c.busyMs > 100;
            EXPECT_EQ(dev.FramesOf("03").size() > 1, resent) << dev.FramesOf("03").size();
        }
    }
}

// What a describe reply garbled by line noise leads to. The command line's rule reads a version
// only from the describe head and six decimal digits; the window keeps the Write command's rule
// for a reply with its head (the framework's number rules, "$" hex included), and refuses a reply
// without it as no version instead of reading noise as one.
TEST_F(CoreCommand, ADescribeReplyOfLineNoiseIsNoVersion) {
    const struct {
        const char* name;
        std::string reply;
        MessageId strict;  // the command line
        MessageId window;
    } cases[] = {
        {"noise without the head", "#?$e60cF*@-;", MessageId::UnknownVersion, MessageId::UnknownVersion},
        {"noise without the head or end", "#?$e60cF*@-=", MessageId::UnknownVersion, MessageId::UnknownVersion},
        {"an older version without the head", "@3#171001AB;", MessageId::UnknownVersion, MessageId::UnknownVersion},
        {"hex digits after the head", "k83$e60cFAB;", MessageId::UnknownVersion, MessageId::NewerVersion},
        {"blanks and a sign after the head", "k83  +171AB;", MessageId::UnknownVersion, MessageId::Written},
        {"a correct older version", "k83171001AB;", MessageId::Written, MessageId::Written},
        {"a correct newer version", "k83171116AB;", MessageId::NewerVersion, MessageId::NewerVersion},
    };
    for (const auto policy : {protocol::ExchangePolicy::Specified, protocol::ExchangePolicy::Fast}) {
        for (const auto& c : cases) {
            for (const bool strict : {true, false}) {
                SCOPED_TRACE(std::string(c.name) + (strict ? ", command line" : ", window") + ", policy " +
                             std::to_string(static_cast<int>(policy)));
                recorder = {};
                auto& dev = Attach({});
                form.FlashImageEnd = 24;
                dev.Deliver = [&](const std::string& bytes, std::int64_t after) {
                    comm.Deliver(bytes.compare(0, 3, "k83") == 0 ? c.reply : bytes, after);
                };

                const auto result = Run(protocol::WriteFirmware, {.Policy = policy, .StrictVersion = strict});

                const MessageId expected = strict ? c.strict : c.window;
                EXPECT_EQ(result.LastMessage, expected);
                EXPECT_EQ(dev.FramesOf("04").empty(), expected != MessageId::Written);
            }
        }
    }
}

}  // namespace
}  // namespace apptest
