// The command line's fast write on the fake comm and the virtual clock: exchanges that end at the
// reply, their time-outs, stale input, blank pages, the limits and the checks before the erase.
#include "tests/app/MainFormFixture.h"

#include "protocol/CommandFrame.h"
#include "protocol/FastWrite.h"
#include "protocol/WriteFirmware.h"

namespace apptest {
namespace {

using platform::fake::CommCall;
using protocol::Outcome;

// The frames written while the page loop ran (after the describe frame, before the reset).
std::vector<std::string> PageLoopFrames(const testsupport::FakeDevice& dev) {
    std::vector<std::string> frames;
    bool inLoop = false;
    for (const auto& frame : dev.Frames()) {
        if (frame == "k0101;") break;
        if (inLoop) frames.push_back(frame);
        if (frame == "k0303;") inLoop = true;
    }
    return frames;
}

// The virtual times at which the frames of the page loop were written.
std::vector<std::int64_t> FrameTimes(const platform::fake::FakeCommApi& comm, const std::string& frame) {
    std::vector<std::int64_t> times;
    for (const auto& call : comm.Calls(CommCall::WriteFile)) {
        if (call.Data == frame) times.push_back(call.AtMicroseconds);
    }
    return times;
}

TEST(FastReplyTimeout, IsTheLineTimeOfFrameAndReplyPlusTheMarginAndTheFailures) {
    struct Case {
        std::size_t frame;
        std::uint32_t rate;
        int failures;
        std::uint32_t ms;
    };
    const Case cases[] = {
        {12, 115200, 0, 3 + 25},     // 320 bits: 2.8 ms, rounded up
        {264, 115200, 0, 25 + 25},   // a write frame of 128 bytes: 24.7 ms
        {6, 9600, 3, 28 + 25 + 3},   // 260 bits: 27.1 ms
        {6, 256000, 399, 2 + 25 + 399},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(protocol::FastReplyTimeout(c.frame, c.rate, c.failures), c.ms) << c.frame << " at " << c.rate;
    }
}

TEST(ImageBlank, OnlyWhenEveryDigitOfTheRangeIsF) {
    const std::string image = "FFFFFF00FFFF";
    EXPECT_TRUE(protocol::ImageBlank(image, 0, 3));
    EXPECT_FALSE(protocol::ImageBlank(image, 2, 2));
    EXPECT_TRUE(protocol::ImageBlank(image, 4, 2));
    EXPECT_FALSE(protocol::ImageBlank(image, 4, 3)) << "a range past the image is not blank";
}

// The same frames as the Write command, each exchange ending when its reply has come (0.5 ms after
// the frame), input discarded before each frame, and the port's own time-outs back before the reset.
TEST_F(MainFormTest, FastWriteSendsTheWriteCommandsFramesAndEndsEachExchangeAtItsReply) {
    auto& dev = Attach({.BlocksPerPage = 2, .BlockSize = 4, .PageCount = 3});
    Click(form.ButtonWrite);
    ASSERT_EQ(form.LastOutcome(), Outcome::Done);
    const std::vector<std::string> specified = PageLoopFrames(dev);
    const std::string specifiedLog = form.MemoAbout.Text();

    auto& fast = Attach({.BlocksPerPage = 2, .BlockSize = 4, .PageCount = 3});
    comm.ClearCalls();
    application.ClearEvents();
    form.ButtonWrite.SetEnabled(true);
    application.Run([&] { form.FastWriteClick(); });

    EXPECT_EQ(form.LastOutcome(), Outcome::Done);
    EXPECT_EQ(fast.Memory(), form.FlashImage);
    EXPECT_EQ(PageLoopFrames(fast), specified);
    EXPECT_EQ(form.MemoAbout.Text(), specifiedLog);
    EXPECT_EQ(form.Label3.Caption(), "Автокалібровка: 0.0.0");
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].rfind(protocol::kSuccessMessageStart, 0), 0u);
    EXPECT_FALSE(form.BComPort1.IsOpen());

    // Every frame of the page loop follows a purge of the input, and the next frame follows the
    // reply at once. (The line-event thread's calls may come in between.)
    std::vector<platform::fake::CommCallRecord> calls;
    for (const auto& call : comm.Calls()) {
        if (call.Call == CommCall::PurgeComm || call.Call == CommCall::WriteFile || call.Call == CommCall::ReadFile)
            calls.push_back(call);
    }
    std::vector<std::int64_t> loopWrites;
    for (std::size_t i = 0; i < calls.size(); ++i) {
        if (calls[i].Call != CommCall::WriteFile) continue;
        const std::string& frame = calls[i].Data;
        if (frame.compare(0, 3, "k04") && frame.compare(0, 3, "k05") && frame != "k0606;") continue;
        ASSERT_GE(i, 1u);
        EXPECT_EQ(calls[i - 1].Call, CommCall::PurgeComm) << frame;
        EXPECT_EQ(calls[i - 1].Value, platform::kPurgeRxClear) << frame;
        loopWrites.push_back(calls[i].AtMicroseconds);
    }
    ASSERT_EQ(loopWrites.size(), 15u);
    for (std::size_t i = 1; i < loopWrites.size(); ++i) EXPECT_EQ(loopWrites[i] - loopWrites[i - 1], 500) << i;
    // No waits in the page loop; the reset's reads run on the port's own time-outs again.
    EXPECT_EQ(clock.Sleeps().back(), 100u);
    EXPECT_EQ(clock.Sleeps()[clock.Sleeps().size() - 2], 50u) << "the last wake-up's wait, then only the reset's";
    const auto timeouts = comm.Calls(CommCall::SetCommTimeouts).back().Timeouts;
    EXPECT_EQ(timeouts.ReadIntervalTimeout, 1u);
    EXPECT_EQ(timeouts.ReadTotalTimeoutMultiplier, 1u);
    EXPECT_EQ(timeouts.ReadTotalTimeoutConstant, 1u);
}

// Identification's identify and describe exchanges end at their replies too (the describe reply
// once the line has been quiet for the reply margin after its ";"): the wake-ups keep their waits,
// and the description is the Write command's.
// Identify and describe answers that come 150 ms late, past the identify exchange's 100 ms: the
// second identify attempt takes the first one's answer, and its own answer comes while the
// describe exchange waits, before the description. It is no description: the write goes on.
TEST_F(MainFormTest, FastIdentificationTakesNoLateIdentifyAnswerForTheDescription) {
    auto& dev = Attach({.BlocksPerPage = 2, .BlockSize = 4, .PageCount = 3});
    dev.Deliver = [&](const std::string& bytes, std::int64_t after) {
        const bool late = bytes.compare(0, 3, "k82") == 0 || bytes.compare(0, 3, "k83") == 0;
        comm.Deliver(bytes, late ? 150'000 : after);
    };

    application.Run([&] { form.FastWriteClick(); });

    EXPECT_EQ(dev.FramesOf("02").size(), 2u);
    EXPECT_EQ(form.LastOutcome(), Outcome::Done);
    EXPECT_EQ(form.MemoAbout.Text().rfind("171114\r\n", 0), 0u) << form.MemoAbout.Text();
    EXPECT_EQ(dev.Memory(), form.FlashImage);
}

// A device still busy with the identify frame loses the describe frame sent at once after its
// answer: the describe frame goes again while nothing answers it, within the describe's wait.
TEST_F(MainFormTest, FastIdentificationSendsTheDescribeFrameAgainWhenItIsLost) {
    auto& dev = Attach({.BlocksPerPage = 2, .BlockSize = 4, .PageCount = 3});
    dev.Silent = [](const std::string& frame, int count) { return frame == "k0303;" && count < 2; };

    application.Run([&] { form.FastWriteClick(); });

    EXPECT_EQ(dev.FramesOf("03").size(), 3u);
    EXPECT_EQ(form.LastOutcome(), Outcome::Done);
    EXPECT_EQ(form.MemoAbout.Text().rfind("171114\r\n", 0), 0u) << form.MemoAbout.Text();
    EXPECT_EQ(dev.Memory(), form.FlashImage);
}

TEST_F(MainFormTest, FastWriteEndsIdentificationsExchangesAtTheirReplies) {
    struct Case {
        std::int64_t answerAfterUs;
        std::int64_t firstEraseBeforeUs;  // from the click
    };
    const Case cases[] = {
        {500, 5 * 50'000 + protocol::kFastReplyMargin * 1000 + 10'000},  // two replies of 0.5 ms
        {80'000, 5 * 50'000 + 2 * 80'000 + protocol::kFastReplyMargin * 1000 + 10'000},  // each as late as it comes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answerAfterUs);
        auto& dev = Attach({.BlocksPerPage = 2, .BlockSize = 4, .PageCount = 3, .AnswerAfterMicroseconds = c.answerAfterUs});
        form.ButtonWrite.SetEnabled(true);
        comm.ClearCalls();
        const std::int64_t start = clock.NowMicroseconds();

        application.Run([&] { form.FastWriteClick(); });

        EXPECT_EQ(form.LastOutcome(), Outcome::Done);
        EXPECT_EQ(dev.Memory(), form.FlashImage);
        EXPECT_EQ(dev.FramesOf("02").size(), 1u);
        EXPECT_EQ(form.MemoAbout.Text().rfind("171114\r\n", 0), 0u) << form.MemoAbout.Text();
        std::int64_t firstErase = -1;
        for (const auto& call : comm.Calls(CommCall::WriteFile)) {
            if (call.Data.compare(0, 3, "k04") == 0) {
                firstErase = call.AtMicroseconds - start;
                break;
            }
        }
        EXPECT_GE(firstErase, 5 * 50'000);
        EXPECT_LT(firstErase, c.firstEraseBeforeUs);
    }
}

// A reply that comes in pieces is collected up to its ";"; a reply that ends in ";" but does not
// start as the step's reply must fails the attempt.
TEST_F(MainFormTest, FastWriteCollectsARepliesPiecesAndChecksItAsTheWriteCommandDoes) {
    auto& dev = Attach({.BlocksPerPage = 1, .BlockSize = 4, .PageCount = 1});
    int erases = 0;
    dev.Deliver = [&](const std::string& bytes, std::int64_t after) {
        if (bytes.compare(0, 3, "k84") != 0) return comm.Deliver(bytes, after);
        if (++erases == 1) return comm.Deliver("#k84" + bytes.substr(3), after);  // noise before the reply
        comm.Deliver(bytes.substr(0, 3), after);
        comm.Deliver(bytes.substr(3), after + 4000);
    };

    application.Run([&] { form.FastWriteClick(); });

    EXPECT_EQ(form.LastOutcome(), Outcome::Done);
    EXPECT_EQ(dev.FramesOf("04").size(), 2u);
    EXPECT_EQ(form.Label3.Caption(), "Автокалібровка: 1.0.0");
    const auto erasesAt = FrameTimes(comm, "k0400000004;");
    ASSERT_EQ(erasesAt.size(), 2u);
    EXPECT_EQ(erasesAt[1] - erasesAt[0], 500) << "the noisy reply ended the first exchange at its \";\"";
    EXPECT_EQ(dev.Memory(), form.FlashImage);
}

// A device that never answers the erase: 400 attempts, each waiting its time-out, which grows by
// 1 ms per failure; then the erase error, no reset, the port left open.
TEST_F(MainFormTest, FastWriteStopsAfter400UnansweredAttemptsWithTheStepsError) {
    auto& dev = Attach({});
    dev.Silent = [](const std::string& frame, int) { return frame.compare(1, 2, "04") == 0; };

    application.Run([&] { form.FastWriteClick(); });

    EXPECT_EQ(form.LastOutcome(), Outcome::WriteError);
    const auto times = FrameTimes(comm, "k0400000004;");
    ASSERT_EQ(times.size(), 400u);
    for (std::size_t i = 1; i < times.size(); ++i) {
        ASSERT_EQ(times[i] - times[i - 1], 1000 * static_cast<std::int64_t>(protocol::FastReplyTimeout(12, 115200, 0) + i - 1)) << i;
    }
    EXPECT_EQ(form.Label3.Caption(), "Автокалібровка: 400.0.0");
    EXPECT_EQ(Messages(), (std::vector<std::string>{std::string(protocol::kEraseErrorPrefix) + "000000",
                                                    protocol::kWarningIncomplete}));
    EXPECT_TRUE(dev.FramesOf("01").empty());
    EXPECT_TRUE(form.BComPort1.IsOpen());
}

TEST_F(MainFormTest, FastWriteCountsFailuresOverTheWholeWrite) {
    auto& dev = Attach({.BlocksPerPage = 2, .BlockSize = 4, .PageCount = 3});
    dev.Silent = [](const std::string& frame, int count) {
        const std::string code = frame.substr(1, 2);
        return (code == "04" && count < 399) || (code == "05" && count == 2);
    };

    application.Run([&] { form.FastWriteClick(); });

    EXPECT_EQ(form.LastOutcome(), Outcome::WriteError);
    EXPECT_EQ(form.Label3.Caption(), "Автокалібровка: 399.1.0");
    EXPECT_EQ(Messages().front(), std::string(protocol::kWriteErrorPrefix) + "000008");
}

// Pages whose image bytes are all FF get their erase and nothing else.
TEST_F(MainFormTest, FastWriteOnlyErasesBlankPages) {
    auto& dev = Attach({.BlocksPerPage = 2, .BlockSize = 4, .PageCount = 3});
    form.FlashImage.replace(0, 16, 16, 'F');   // page 0
    form.FlashImage.replace(32, 16, 16, 'F');  // page 2

    application.Run([&] { form.FastWriteClick(); });

    EXPECT_EQ(form.LastOutcome(), Outcome::Done);
    EXPECT_EQ(dev.FramesOf("04"), (std::vector<std::string>{"k0400000004;", "k040000080C;", "k0400001014;"}));
    ASSERT_EQ(dev.FramesOf("05").size(), 2u);
    EXPECT_EQ(dev.FramesOf("05")[0], protocol::WriteFrame(1, std::string_view(form.FlashImage).substr(16, 8)));
    EXPECT_EQ(dev.FramesOf("06").size(), 2u);
    EXPECT_EQ(dev.Memory(), form.FlashImage);
    EXPECT_EQ(form.ProgressbarReadWrite.MaxValue(), 3);
}

// Blank pages are erased back to back. The first erase's answer comes later than its time-out;
// the second page's first erase goes unanswered: the late answer must not acknowledge it.
TEST_F(MainFormTest, FastWriteLetsNoLateAnswerAcknowledgeALaterFrame) {
    auto& dev = Attach({.BlocksPerPage = 2, .BlockSize = 4, .PageCount = 2});
    form.FlashImage.assign(form.FlashImage.size(), 'F');
    const std::int64_t late = 1000 * (protocol::FastReplyTimeout(12, 115200, 0) + 5);
    int answers = 0;
    dev.Deliver = [&](const std::string& bytes, std::int64_t after) {
        comm.Deliver(bytes, bytes.compare(0, 3, "k84") == 0 && ++answers == 1 ? late : after);
    };
    dev.Silent = [](const std::string& frame, int count) { return frame == "k040000080C;" && count == 2; };

    application.Run([&] { form.FastWriteClick(); });

    EXPECT_EQ(form.LastOutcome(), Outcome::Done);
    EXPECT_EQ(dev.FramesOf("04"), (std::vector<std::string>{"k0400000004;", "k0400000004;", "k040000080C;",
                                                            "k040000080C;"}));
    EXPECT_EQ(form.Label3.Caption(), "Автокалібровка: 2.0.0");
}

// Answers that come in order, each at least as late as the one before: the first erase's answer
// comes after its time-out and ends the second attempt, whose own answer comes later still. The
// second page's first erase goes unanswered: the second attempt's answer must not acknowledge it.
TEST_F(MainFormTest, FastWriteLetsNoLateInOrderAnswerOfARetriedStepAcknowledgeTheNextStep) {
    auto& dev = Attach({.BlocksPerPage = 2, .BlockSize = 4, .PageCount = 2});
    form.FlashImage.assign(form.FlashImage.size(), 'F');
    const std::int64_t timeout = 1000 * protocol::FastReplyTimeout(12, 115200, 0);
    const std::int64_t lags[] = {timeout * 3 / 2, timeout * 2};  // the first two erases' answers
    int erases = 0;
    std::int64_t lastArrival = 0;
    dev.Deliver = [&](const std::string& bytes, std::int64_t after) {
        if (bytes.compare(0, 3, "k84") == 0 && erases < 2) after = lags[erases++];
        const std::int64_t at = std::max(clock.NowMicroseconds() + after, lastArrival);
        lastArrival = at;
        comm.Deliver(bytes, at - clock.NowMicroseconds());
    };
    dev.Silent = [](const std::string& frame, int count) { return frame == "k040000080C;" && count == 2; };

    application.Run([&] { form.FastWriteClick(); });

    EXPECT_EQ(form.LastOutcome(), Outcome::Done);
    EXPECT_EQ(dev.FramesOf("04"), (std::vector<std::string>{"k0400000004;", "k0400000004;", "k040000080C;",
                                                            "k040000080C;"}));
    EXPECT_EQ(form.Label3.Caption(), "Автокалібровка: 2.0.0");
    // The second page's first erase went out once the line had been quiet after the last late answer.
    const auto secondPage = FrameTimes(comm, "k040000080C;");
    ASSERT_FALSE(secondPage.empty());
    EXPECT_GT(secondPage[0], protocol::FastReplyTimeout(12, 115200, 0) * 1000 + lags[1]);
}

// The wait for the line to go quiet after a step of 101 attempts (the second page's erase; its
// count runs over all erases, from 1) is long; Ctrl+Del ends it, and nothing more is sent.
TEST_F(MainFormTest, FastWriteStopsWaitingForAQuietLineWhenCancelled) {
    auto& dev = Attach({.BlocksPerPage = 2, .BlockSize = 4, .PageCount = 3});
    const std::string erase = "k040000080C;";
    dev.Silent = [&](const std::string& frame, int count) { return frame == erase && count < 101; };
    application.When([&] { return dev.FramesOf("04").size() == 102; }, [&] { Key(toolkit::kVkDelete, toolkit::kCtrl); });

    application.Run([&] { form.FastWriteClick(); });

    EXPECT_EQ(form.LastOutcome(), Outcome::Cancelled);
    EXPECT_EQ(dev.Frames().back(), erase);
    const auto erases = FrameTimes(comm, erase);
    ASSERT_EQ(erases.size(), 101u);
    EXPECT_LT(clock.NowMicroseconds() - erases.back(), 1'000'000) << "the wait went on";
}

// At 9600 baud and below a write frame takes longer on the line than 1 ms a character: the fast
// write gives each write the line time of its characters at the port's rate and a margin, and
// gives the port its own write time-outs back at the end.
TEST_F(MainFormTest, FastWriteGivesEveryWriteItsLineTimeAtThePortsRate) {
    const struct {
        int item;
        std::uint32_t rate;
    } cases[] = {{6, 9600}, {0, 110}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        auto& dev = Attach({.BlocksPerPage = 1, .BlockSize = 128, .PageCount = 1});
        form.cbBaudRate.SetItemIndex(c.item);
        comm.ClearCalls();
        form.ButtonWrite.SetEnabled(true);

        application.Run([&] { form.FastWriteClick(); });

        ASSERT_EQ(form.LastOutcome(), Outcome::Done);
        ASSERT_EQ(dev.FramesOf("05").size(), 1u);
        // The time-outs in force at each write of the page loop, and at the end.
        platform::CommTimeouts current{};
        int loopWrites = 0;
        for (const auto& call : comm.Calls()) {
            if (call.Call == CommCall::SetCommTimeouts) current = call.Timeouts;
            const std::string code = call.Data.substr(0, 3);
            if (call.Call != CommCall::WriteFile || (code != "k04" && code != "k05" && code != "k06")) continue;
            ++loopWrites;
            const std::uint64_t lineMs = (10'000ull * call.Data.size() + c.rate - 1) / c.rate;
            const std::uint64_t allowedMs = std::uint64_t{current.WriteTotalTimeoutMultiplier} * call.Data.size() +
                                            current.WriteTotalTimeoutConstant;
            EXPECT_GE(allowedMs, lineMs + protocol::kFastReplyMargin) << call.Data.substr(0, 3);
            EXPECT_LE(allowedMs, lineMs + call.Data.size() + protocol::kFastReplyMargin) << call.Data.substr(0, 3);
        }
        EXPECT_EQ(loopWrites, 3);
        const auto last = comm.Calls(CommCall::SetCommTimeouts).back().Timeouts;
        EXPECT_EQ(last.WriteTotalTimeoutMultiplier, 1u);
        EXPECT_EQ(last.WriteTotalTimeoutConstant, 1u);
    }
}

TEST_F(MainFormTest, FastWriteRefusesWhatTheWriteCommandRefusesBeforeAnyErase) {
    struct Case {
        const char* description;
        int pageCount;
        Outcome outcome;
        const char* message;
    };
    const Case cases[] = {
        {"171115", 3, Outcome::VersionRefused, protocol::kSameVersionMessage},
        {"17111", 3, Outcome::VersionRefused, protocol::kUnknownVersionMessage},
        {"171114", 60000, Outcome::GeometryRefused, protocol::kGeometryRefusedMessage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        application.ClearEvents();
        auto& dev = Attach({.Description = c.description});
        dev.Settings().PageCount = c.pageCount;

        application.Run([&] { form.FastWriteClick(); });

        EXPECT_EQ(form.LastOutcome(), c.outcome);
        EXPECT_EQ(Messages(), std::vector<std::string>{c.message});
        EXPECT_TRUE(dev.FramesOf("04").empty());
        EXPECT_EQ(dev.FramesOf("01").size(), 2u);
        EXPECT_FALSE(form.BComPort1.IsOpen());
    }
}

TEST_F(MainFormTest, FastWriteEndsWithThePortErrorWhenAReadFails) {
    auto& dev = Attach({});
    application.When([&] { return dev.FramesOf("05").size() == 1; },
                     [&] { comm.Fail(CommCall::ReadFile, 1167); });

    application.Run([&] { form.FastWriteClick(); });

    EXPECT_EQ(form.LastOutcome(), Outcome::SystemError);
    ASSERT_EQ(application.Events().back().kind, Event::Exception);
    EXPECT_EQ(application.Events().back().text, serial::kReadErrorMessage);
    EXPECT_EQ(form.LabelNameOfHex.Caption(), protocol::kStatusWriting);
    EXPECT_EQ(Messages(), std::vector<std::string>{serial::kReadErrorMessage}) << "no success, no step error";
}

}  // namespace
}  // namespace apptest
