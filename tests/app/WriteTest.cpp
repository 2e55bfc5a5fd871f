// The Write command: the version gate, the page and block loops, the adaptive waits, errors,
// success and the geometry refusal.
#include "tests/app/MainFormFixture.h"

#include "platform/Desktop.h"
#include "protocol/WriteFirmware.h"

namespace apptest {
namespace {

using protocol::Outcome;

// The waits of the write, after identification's own (5 wake-ups, 1 identify, 1 describe).
std::vector<std::uint32_t> WriteSleeps(const std::vector<std::uint32_t>& sleeps) {
    return {sleeps.begin() + 7, sleeps.end()};
}

TEST_F(MainFormTest, AnAnsweringDeviceGetsTheWholeImageAndIsReset) {
    auto& dev = Attach({.BlocksPerPage = 2, .BlockSize = 4, .PageCount = 3});
    clock.SetTimeOfDayText("14:05:09");
    Enabled duringWrite{};
    std::int64_t pagesAtLastPump = -1;
    application.When([&] { return form.ProgressbarWrite.Position() == 1; },
                     [&] { duringWrite = Controls(); });
    application.When([&] { return form.ProgressbarReadWrite.Progress() == 2 && form.ProgressbarWrite.Position() == 2; },
                     [&] { pagesAtLastPump = form.ProgressbarReadWrite.MaxValue(); });

    Click(form.ButtonWrite);

    EXPECT_EQ(form.LastOutcome(), Outcome::Done);
    EXPECT_EQ(form.WritePhase, protocol::WritePhase::Complete);
    EXPECT_EQ(dev.Memory(), form.FlashImage);
    EXPECT_EQ(dev.FramesOf("04"), (std::vector<std::string>{"k0400000004;", "k040000080C;", "k0400001014;"}));
    EXPECT_EQ(dev.FramesOf("05").front(), "k0501000102030C;");  // 05 + 01 + 00 + 01 + 02 + 03 = 0x0C
    EXPECT_EQ(dev.FramesOf("06").size(), 6u);
    EXPECT_EQ(dev.FramesOf("01").size(), 2u);
    EXPECT_EQ(dev.Frames().back(), "k0101;");
    EXPECT_EQ(duringWrite, (Enabled{false, true, false, false, false}));
    EXPECT_EQ(pagesAtLastPump, 3);

    EXPECT_EQ(form.Label3.Caption(), "Автокалібровка: 0.0.0");
    const std::vector<std::string> lines = form.MemoAbout.Lines();
    ASSERT_EQ(lines.size(), 1u + 3 * (1 + 2 * 2));
    EXPECT_EQ(lines[0], "171114");
    EXPECT_EQ(lines[1], "Очистивk0400000004;");
    EXPECT_EQ(lines[2], "Записавk0501000102030C;");
    EXPECT_EQ(lines[3], "Прошивk0606;");
    // Every step was acknowledged at once: 15 waits of 0 ms, then the reset's 100 ms.
    std::vector<std::uint32_t> waits(15, 0);
    waits.push_back(100);
    EXPECT_EQ(WriteSleeps(clock.Sleeps()), waits);

    EXPECT_EQ(Beeps(), (std::vector<std::uint32_t>{platform::kMbIconAsterisk, platform::kMbIconExclamation}));
    EXPECT_EQ(form.LabelNameOfHex.Caption(), "Мікропрограма : успішно завантажена в 14:05:09");
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0], std::string(protocol::kSuccessMessageStart) + "14:05:09" + protocol::kSuccessMessageEnd);
    EXPECT_EQ(form.ProgressbarReadWrite.Progress(), 0);
    EXPECT_EQ(form.ProgressbarWrite.Position(), 0);
    EXPECT_EQ(Controls(), (Enabled{true, true, false, true, true}));
    EXPECT_EQ(form.ActiveControl(), &form.ButtonConect);
    EXPECT_FALSE(form.BComPort1.IsOpen());
}

TEST_F(MainFormTest, ADeviceThatNeverAcknowledgesTheFirstEraseStopsTheWriteAfter400Attempts) {
    auto& dev = Attach({});
    dev.Silent = [](const std::string& frame, int) { return frame.compare(1, 2, "04") == 0; };
    form.OpenDialogFileName = "C:\\firmware\\dev.hex";

    Click(form.ButtonWrite);

    EXPECT_EQ(form.LastOutcome(), Outcome::WriteError);
    EXPECT_EQ(form.WritePhase, protocol::WritePhase::Partial);
    EXPECT_EQ(dev.FramesOf("04").size(), 400u);
    EXPECT_TRUE(dev.FramesOf("05").empty());
    EXPECT_TRUE(dev.FramesOf("01").empty());  // no reset after an error
    std::vector<std::uint32_t> waits(400);
    for (std::uint32_t i = 0; i < 400; ++i) waits[i] = i;
    EXPECT_EQ(WriteSleeps(clock.Sleeps()), waits);
    EXPECT_EQ(form.Label3.Caption(), "Автокалібровка: 400.0.0");
    EXPECT_EQ(form.MemoAbout.Lines().size(), 401u);

    const auto& events = application.Events();
    const std::vector<Event> tail(events.end() - 7, events.end());
    const std::vector<Event> expected = {
        {Event::BringToFront, ""},
        {Event::MessageBeep, "", platform::kMbIconAsterisk},
        {Event::Beep, "", 1200, 200},
        {Event::Beep, "", 800, 200},
        {Event::Beep, "", 500, 200},
        {Event::Message, "                              \r\nПомилка очистки - 000000"},
        {Event::Message, protocol::kWarningIncomplete},
    };
    EXPECT_EQ(tail, expected);
    EXPECT_EQ(form.LabelNameOfHex.Caption(), "Мікропрограма : dev.hex - помилка");
    EXPECT_EQ(Controls(), (Enabled{true, true, false, true, true}));
    EXPECT_TRUE(form.BComPort1.IsOpen());
    EXPECT_EQ(form.ProgressbarReadWrite.MaxValue(), 3);
}

TEST_F(MainFormTest, FailuresSpreadOverTheWriteStopItAtTheFourHundredth) {
    // 399 failed erases of the first page, then one failed write attempt that the device accepts
    // on its second try: the write error names that block.
    auto& dev = Attach({.BlocksPerPage = 2, .BlockSize = 4, .PageCount = 3});
    dev.Silent = [](const std::string& frame, int count) {
        const std::string code = frame.substr(1, 2);
        return (code == "04" && count < 399) || (code == "05" && count == 2);
    };

    Click(form.ButtonWrite);

    EXPECT_EQ(form.LastOutcome(), Outcome::WriteError);
    EXPECT_EQ(form.Label3.Caption(), "Автокалібровка: 399.1.0");
    EXPECT_EQ(dev.FramesOf("05").size(), 4u);  // page 1: two blocks; page 2: block 1 twice
    EXPECT_EQ(Messages().front(), "                              \r\nПомилка запису - 000008");
    // The delays carry over from frame to frame: the accepted retry waited 1 ms.
    EXPECT_EQ(clock.Sleeps().back(), 1u);
}

TEST_F(MainFormTest, AnUnacknowledgedFlashStopsWithTheFlashError) {
    auto& dev = Attach({.BlocksPerPage = 2, .BlockSize = 16, .PageCount = 2});
    dev.Silent = [](const std::string& frame, int count) { return frame == "k0606;" && count >= 1; };

    Click(form.ButtonWrite);

    EXPECT_EQ(Messages().front(), "                              \r\nПомилка прошивки - 000010");
    EXPECT_EQ(form.Label3.Caption(), "Автокалібровка: 0.0.400");
}

TEST_F(MainFormTest, TheVersionGateRefusesTheSameANewerAndAnUnknownVersion) {
    struct Case {
        const char* description;
        const char* message;
    };
    const Case cases[] = {
        {"171115", "Дана версія вже записана в прилад!"},
        {"171116", "В прилад вже записана новіша версія!"},
        {"17111", "Невідомо що то є!"},
        {"1711140", "Невідомо що то є!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        application.ClearEvents();
        auto& dev = Attach({.Description = c.description});

        Click(form.ButtonWrite);

        EXPECT_EQ(form.LastOutcome(), Outcome::VersionRefused);
        EXPECT_EQ(Messages(), std::vector<std::string>{c.message});
        EXPECT_EQ(Beeps().back(), platform::kMbIconExclamation);
        EXPECT_EQ(dev.FramesOf("01"), (std::vector<std::string>{"k0101;", "k0101;"}));
        EXPECT_TRUE(dev.FramesOf("04").empty());
        EXPECT_FALSE(form.BComPort1.IsOpen());
        EXPECT_TRUE(form.ButtonWrite.Enabled());
    }
}

TEST_F(MainFormTest, ADescriptionOfSixCharactersThatIsNoNumberEndsWithTheConversionError) {
    auto& dev = Attach({.Description = "17111x"});
    Click(form.ButtonWrite);
    EXPECT_EQ(form.LastOutcome(), Outcome::SystemError);
    EXPECT_EQ(Messages(), std::vector<std::string>{"'17111x' is not a valid integer value"});
    EXPECT_EQ(dev.Frames().back(), "k0303;");
    EXPECT_TRUE(form.BComPort1.IsOpen());
}

TEST_F(MainFormTest, AnOlderVersionStartsTheWrite) {
    auto& dev = Attach({.PageCount = 1, .Description = "171114"});
    Click(form.ButtonWrite);
    EXPECT_EQ(form.LastOutcome(), Outcome::Done);
    EXPECT_EQ(dev.FramesOf("04").size(), 1u);
}

// A geometry with a field of 0 would write nothing (or erase page 0 again and again) and then
// report success: it is refused like a version, before anything is erased.
TEST_F(MainFormTest, ADeviceReportingNoPagesBlocksOrBytesIsRefusedBeforeAnyErase) {
    struct Case {
        int blocksPerPage, blockSize, pageCount;
    };
    for (const Case& c : {Case{4, 128, 0}, Case{0, 128, 3}, Case{4, 0, 3}}) {
        SCOPED_TRACE(testing::Message() << c.blocksPerPage << " x " << c.blockSize << " x " << c.pageCount);
        application.ClearEvents();
        auto& dev = Attach({.BlocksPerPage = c.blocksPerPage, .BlockSize = c.blockSize, .PageCount = c.pageCount});

        Click(form.ButtonWrite);

        EXPECT_EQ(form.LastOutcome(), Outcome::GeometryRefused);
        EXPECT_EQ(form.WritePhase, protocol::WritePhase::Untouched);
        EXPECT_EQ(Messages(), std::vector<std::string>{protocol::kGeometryRefusedMessage});
        EXPECT_EQ(Beeps().back(), platform::kMbIconExclamation);
        EXPECT_TRUE(dev.FramesOf("04").empty());
        EXPECT_TRUE(dev.FramesOf("05").empty());
        EXPECT_EQ(dev.FramesOf("01").size(), 2u);
        EXPECT_FALSE(form.BComPort1.IsOpen());
        EXPECT_TRUE(form.ButtonWrite.Enabled());
    }
}

// The firmware's highest placed byte must lie inside what the device's geometry writes; a device
// that ends one byte short is refused, one that reaches it exactly is written.
TEST_F(MainFormTest, ADeviceShorterThanTheFirmwareIsRefusedBeforeAnyErase) {
    auto& dev = Attach({.BlocksPerPage = 2, .BlockSize = 4, .PageCount = 3});
    form.FlashImage.assign(2 * 1000, 'F');
    form.FlashImageEnd = 25;  // 24 bytes written

    Click(form.ButtonWrite);

    EXPECT_EQ(form.LastOutcome(), Outcome::GeometryRefused);
    EXPECT_EQ(form.WritePhase, protocol::WritePhase::Untouched);
    EXPECT_EQ(Messages(), std::vector<std::string>{protocol::kFirmwareDoesNotFitMessage});
    EXPECT_TRUE(dev.FramesOf("04").empty());
    EXPECT_EQ(dev.FramesOf("01").size(), 2u);
    EXPECT_FALSE(form.BComPort1.IsOpen());

    application.ClearEvents();
    form.FlashImageEnd = 24;
    Click(form.ButtonWrite);
    EXPECT_EQ(form.LastOutcome(), Outcome::Done);
    EXPECT_EQ(form.WritePhase, protocol::WritePhase::Complete);
    EXPECT_EQ(dev.FramesOf("04").size(), 3u);
}

TEST_F(MainFormTest, AGeometryBeyondTheImageOrTheEraseAddressIsRefusedBeforeAnyErase) {
    struct Case {
        int blocksPerPage, blockSize, pageCount;
        std::size_t imageBytes;
    };
    const Case cases[] = {
        {255, 255, 65535, 20'000'000},  // 4.26 GB: past the image
        {4, 128, 1000, 500'000},        // 512,000 bytes: past a shorter image
        {250, 250, 300, 20'000'000},    // inside the image, but the last page starts at 18,687,500 > 2^24
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pageCount);
        application.ClearEvents();
        auto& dev = Attach({.BlocksPerPage = 0, .BlockSize = 0, .PageCount = 0});
        form.FlashImage.assign(2 * c.imageBytes, 'F');
        dev.Settings().BlocksPerPage = c.blocksPerPage;
        dev.Settings().BlockSize = c.blockSize;
        dev.Settings().PageCount = c.pageCount;

        Click(form.ButtonWrite);

        EXPECT_EQ(form.LastOutcome(), Outcome::GeometryRefused);
        EXPECT_EQ(form.WritePhase, protocol::WritePhase::Untouched);
        EXPECT_EQ(Messages(), std::vector<std::string>{protocol::kGeometryRefusedMessage});
        EXPECT_TRUE(dev.FramesOf("04").empty());
        EXPECT_EQ(dev.FramesOf("01").size(), 2u);
        EXPECT_FALSE(form.BComPort1.IsOpen());
        EXPECT_TRUE(form.ButtonWrite.Enabled());
    }
    // The largest geometry that fits is written.
    application.ClearEvents();
    auto& dev = Attach({.BlocksPerPage = 0, .BlockSize = 0, .PageCount = 0});
    form.FlashImage.assign(2 * 1024, 'F');
    dev.Settings().BlocksPerPage = 2;
    dev.Settings().BlockSize = 128;
    dev.Settings().PageCount = 4;
    Click(form.ButtonWrite);
    EXPECT_EQ(form.LastOutcome(), Outcome::Done);
}

TEST_F(MainFormTest, APortFaultDuringTheWriteEndsItWithThePortError) {
    auto& dev = Attach({});
    application.When([&] { return dev.FramesOf("05").size() == 1; },
                     [&] { comm.Fail(platform::fake::CommCall::WriteFile, 5); });

    Click(form.ButtonWrite);

    EXPECT_EQ(form.LastOutcome(), Outcome::SystemError);
    EXPECT_EQ(form.WritePhase, protocol::WritePhase::Partial);
    ASSERT_EQ(application.Events().back().kind, Event::Exception);
    EXPECT_EQ(application.Events().back().text, serial::kWriteErrorMessage);
    EXPECT_EQ(Controls(), (Enabled{false, true, false, false, false}));
    EXPECT_TRUE(form.BComPort1.IsOpen());
}

// Where a port fault lands tells a front end what the device holds: nothing touched before the
// first erase, part of the firmware after it, the whole firmware once every page was acknowledged.
TEST_F(MainFormTest, APortFaultLeavesThePhaseTheWriteHadReached) {
    using platform::fake::CommCall;
    struct Case {
        const char* after;  // the frame whose sending arms the fault
        CommCall fails;
        protocol::WritePhase phase;
    };
    const Case cases[] = {
        {"k0303;", CommCall::ReadFile, protocol::WritePhase::Untouched},  // the description's read
        {"k0400000004;", CommCall::WriteFile, protocol::WritePhase::Partial},  // the first block
        {"k0101;", CommCall::WriteFile, protocol::WritePhase::Complete},  // the final reset's second frame
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.after);
        application.ClearEvents();
        comm.Heal(CommCall::ReadFile);
        comm.Heal(CommCall::WriteFile);
        form.ButtonWrite.SetEnabled(true);  // a port fault in the page loop leaves it disabled
        auto& dev = Attach({});
        comm.OnWrite = [&](std::string_view bytes) {
            dev.Received(std::string(bytes));
            if (bytes == c.after) comm.Fail(c.fails, 5);
        };

        Click(form.ButtonWrite);

        EXPECT_EQ(form.LastOutcome(), Outcome::SystemError);
        EXPECT_EQ(form.WritePhase, c.phase);
        ASSERT_FALSE(application.Events().empty());
        EXPECT_EQ(application.Events().back().kind, Event::Exception);
    }
}

}  // namespace
}  // namespace apptest

namespace apptest {
namespace {

TEST_F(MainFormTest, ALateDeviceIsWaitedForAndGetsTheWholeImage) {
    // Answers arrive 30 ms after each frame, later than a read of 20 characters lasts: the waits
    // grow until the answers are caught, and stale answers are read as the replies to later frames.
    auto& dev = Attach({.BlocksPerPage = 4, .BlockSize = 8, .PageCount = 6, .AnswerAfterMicroseconds = 30'000});

    Click(form.ButtonWrite);

    EXPECT_EQ(form.LastOutcome(), protocol::Outcome::Done) << form.Label3.Caption();
    EXPECT_EQ(dev.Memory(), form.FlashImage);
    EXPECT_NE(form.Label3.Caption(), "Автокалібровка: 0.0.0");
}

}  // namespace
}  // namespace apptest

namespace apptest {
namespace {

using protocol::Outcome;

// The command line's --force lets the write pass a device that holds this firmware or a newer
// one; a description that is no version is still refused, and without the flag (the window)
// the gate holds.
TEST_F(MainFormTest, ForceVersionPassesTheGateForTheSameAndANewerVersionOnly) {
    const struct {
        const char* description;
        bool force;
        Outcome outcome;
    } cases[] = {
        {"171115", true, Outcome::Done},          {"171116", true, Outcome::Done},
        {"17111", true, Outcome::VersionRefused}, {"171115", false, Outcome::VersionRefused},
        {"171116", false, Outcome::VersionRefused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.description << (c.force ? " forced" : ""));
        auto& dev = Attach({.Description = c.description});
        form.ForceVersion = c.force;
        form.ButtonWrite.SetEnabled(true);  // a done write leaves it disabled
        Click(form.ButtonWrite);
        EXPECT_EQ(form.LastOutcome(), c.outcome);
        EXPECT_EQ(dev.FramesOf("04").empty(), c.outcome != Outcome::Done);
        if (c.outcome == Outcome::Done) {
            EXPECT_EQ(dev.Memory(), form.FlashImage);
        }
    }
}

}  // namespace
}  // namespace apptest
