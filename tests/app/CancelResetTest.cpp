// Ctrl+Del during and outside a write, Ctrl+L, and the refusal of a second device command while
// one runs.
#include "tests/app/MainFormFixture.h"

#include <iterator>

#include "platform/Desktop.h"
#include "protocol/CancelAndReset.h"
#include "protocol/WriteFirmware.h"

namespace apptest {
namespace {

using protocol::Outcome;
using toolkit::kCtrl;
using toolkit::kShift;

TEST_F(MainFormTest, CtrlDelStopsTheWriteAtTheStartOfTheNextPage) {
    auto& dev = Attach({.BlocksPerPage = 2, .BlockSize = 4, .PageCount = 3});
    // The key is pressed from the pump once the page gauge reads 1. The write honours it before
    // page 1's erase, so only page 0's erase frame is sent.
    application.When([&] { return form.ProgressbarReadWrite.Progress() == 1; }, [&] { Key(toolkit::kVkDelete, kCtrl); });

    Click(form.ButtonWrite);

    EXPECT_EQ(form.LastOutcome(), Outcome::Cancelled);
    EXPECT_EQ(dev.FramesOf("04").size(), 1u);
    EXPECT_EQ(dev.Frames().back(), "k0606;");  // nothing sent after the cancel, no reset
    EXPECT_EQ(Messages(), std::vector<std::string>{protocol::kCancelledMessage});
    EXPECT_EQ(form.LabelNameOfHex.Caption(), "Зупинено користувачем");
    // The cancel sends no reset: every control comes back enabled, the port stays open and the
    // page gauge keeps its 1.
    EXPECT_EQ(Controls(), (Enabled{true, true, true, true, true}));
    EXPECT_TRUE(form.BComPort1.IsOpen());
    EXPECT_EQ(form.ProgressbarReadWrite.Progress(), 1);
    EXPECT_TRUE(form.CancelRequested);
}

TEST_F(MainFormTest, CtrlDelStopsTheWriteAfterTheNextFailedAttempt) {
    // Pressed while block 1 of page 2 is flashed; the flash and the next write go on until the
    // device fails to acknowledge one.
    auto& dev = Attach({.BlocksPerPage = 2, .BlockSize = 4, .PageCount = 3});
    // Counts are 0-based per frame code, so the device ignores the fourth write frame, page 1's
    // second block. The cancel, pressed a block earlier, waits for that failure.
    dev.Silent = [](const std::string& frame, int count) { return frame.compare(1, 2, "05") == 0 && count == 3; };
    application.When([&] { return form.ProgressbarReadWrite.Progress() == 1 && form.ProgressbarWrite.Position() == 1; },
                     [&] { Key(toolkit::kVkDelete, kCtrl); });

    Click(form.ButtonWrite);

    EXPECT_EQ(form.LastOutcome(), Outcome::Cancelled);
    // Page 0 gets two writes and two flashes, page 1 gets its first block in full and then its
    // second write alone. The single failure lengthens only the write delay, hence 0.1.0.
    EXPECT_EQ(dev.FramesOf("05").size(), 4u);
    EXPECT_EQ(dev.FramesOf("06").size(), 3u);
    EXPECT_EQ(dev.Frames().back().substr(0, 3), "k05");
    EXPECT_EQ(form.Label3.Caption(), "Автокалібровка: 0.1.0");
}

TEST_F(MainFormTest, CtrlDelWhileTheGaugeStandsAtZeroDoesNothing) {
    // During the first page of a write, and outside any command.
    auto& dev = Attach({.BlocksPerPage = 2, .BlockSize = 4, .PageCount = 2});
    // Pressed, with Shift as well, while page 0 runs and the page gauge still reads 0. The write
    // runs to Done with both erases, and CancelRequested stays false.
    application.When([&] { return form.ProgressbarWrite.Position() == 1; },
                     [&] { Key(toolkit::kVkDelete, kCtrl | kShift); });
    Click(form.ButtonWrite);
    EXPECT_EQ(form.LastOutcome(), Outcome::Done);
    EXPECT_EQ(dev.FramesOf("04").size(), 2u);
    EXPECT_FALSE(form.CancelRequested);

    application.ClearEvents();
    const Enabled before = Controls();
    // Outside any command the key records no event, not even the cancel message, and no control
    // changes.
    Key(toolkit::kVkDelete, kCtrl);
    EXPECT_TRUE(application.Events().empty());
    EXPECT_EQ(Controls(), before);
}

TEST_F(MainFormTest, CtrlDelAtIdentificationsPumpDoesNotStopTheWriteThatFollows) {
    Attach({.PageCount = 2});
    std::int64_t gauge = -1;
    // The gauge reads 50 at identification's first pump. The key there only shows the cancel
    // message, and the write then goes on to its success message.
    application.AtPump(1, [&] {
        gauge = form.ProgressbarReadWrite.Progress();
        Key(toolkit::kVkDelete, kCtrl);
    });

    Click(form.ButtonWrite);

    EXPECT_EQ(gauge, 50);
    EXPECT_EQ(form.LastOutcome(), Outcome::Done);
    ASSERT_EQ(Messages().size(), 2u);
    EXPECT_EQ(Messages()[0], protocol::kCancelledMessage);
    EXPECT_EQ(Messages()[1].rfind(protocol::kSuccessMessageStart, 0), 0u);
}

TEST_F(MainFormTest, CtrlDelAfterAWriteErrorGivesTheControlsBack) {
    auto& dev = Attach({.BlocksPerPage = 1, .BlockSize = 4, .PageCount = 3});
    // Only the first erase frame is answered, so page 1's erase fails every attempt and the write
    // ends with WriteError.
    dev.Silent = [](const std::string& frame, int count) { return frame.compare(1, 2, "04") == 0 && count >= 1; };
    Click(form.ButtonWrite);
    ASSERT_EQ(form.LastOutcome(), Outcome::WriteError);
    // The error leaves the third of the five controls disabled. Ctrl+Del then reports the cancel
    // and enables it, and the port stays open.
    EXPECT_EQ(Controls(), (Enabled{true, true, false, true, true}));

    application.ClearEvents();
    Key(toolkit::kVkDelete, kCtrl);
    EXPECT_EQ(Messages(), std::vector<std::string>{protocol::kCancelledMessage});
    EXPECT_EQ(Controls(), (Enabled{true, true, true, true, true}));
    EXPECT_TRUE(form.BComPort1.IsOpen());
}

TEST_F(MainFormTest, CtrlLResetsTheDeviceWhetherItAnswersOrNot) {
    for (bool present : {true, false}) {
        SCOPED_TRACE(present ? "device" : "no device");
        application.ClearEvents();
        clock.ClearSleeps();
        auto& dev = Attach({.Present = present});

        // Shift is added only without a device, so both modifier sets are covered. Either way two
        // reset frames go out with a single 100 ms sleep between them, and the port ends closed.
        Key(toolkit::kVkL, present ? kCtrl : kCtrl | kShift);

        EXPECT_EQ(form.LastOutcome(), present ? Outcome::Reset : Outcome::ResetUnanswered);
        EXPECT_EQ(dev.Frames(), (std::vector<std::string>{"k0101;", "k0101;"}));
        EXPECT_EQ(clock.Sleeps(), std::vector<std::uint32_t>{100});
        EXPECT_EQ(form.ReplyText, present ? "k8181;" : "");
        EXPECT_EQ(Beeps(), std::vector<std::uint32_t>{platform::kMbIconExclamation});
        EXPECT_EQ(Messages(), std::vector<std::string>{"Скинуто прилад!!!"});
        EXPECT_FALSE(form.BComPort1.IsOpen());
    }
}

TEST_F(MainFormTest, CtrlLOnAPortThatCannotBeOpenedReportsThePortError) {
    auto& dev = Attach({});
    // Opening the port fails with file-not-found, so Ctrl+L ends as a system error with the port
    // message, and no frame reaches the device.
    comm.Fail(platform::fake::CommCall::OpenDevice, platform::kErrorFileNotFound);
    Key(toolkit::kVkL, kCtrl);
    EXPECT_EQ(form.LastOutcome(), Outcome::SystemError);
    EXPECT_EQ(Messages(), std::vector<std::string>{serial::kPortNotFoundMessage});
    EXPECT_TRUE(dev.Frames().empty());
}

TEST_F(MainFormTest, NoSecondDeviceCommandOrOpenStartsWhileAWriteRuns) {
    auto& dev = Attach({.BlocksPerPage = 2, .BlockSize = 4, .PageCount = 3});
    const std::string image = form.FlashImage;
    application.When([&] { return form.ProgressbarReadWrite.Progress() == 1 && form.ProgressbarWrite.Position() == 1; },
                     [&] {
                         // Enabled during the write, but refused.
                         Click(form.ButtonOpenHex);
                         Key(toolkit::kVkL, kCtrl);
                         Key(toolkit::kVkR, kCtrl);
                         // Ctrl+Del still works, and the buttons it enables are refused too.
                         Key(toolkit::kVkDelete, kCtrl);
                         Click(form.ButtonWrite);
                         Click(form.ButtonConect);
                     });

    Click(form.ButtonWrite);

    EXPECT_EQ(form.LastOutcome(), Outcome::Cancelled);
    const std::string busy = app::kBusyMessage;
    // Each refused action adds the busy message in the order it was tried. Only Ctrl+Del is
    // honoured, and clicks on the buttons it enables are refused as well.
    EXPECT_EQ(Messages(), (std::vector<std::string>{busy, busy, busy, protocol::kCancelledMessage, busy, busy}));
    // There are five kkkkk frames, as after the one identification in the next test, and no reset
    // frame, registry opening or open dialog; the image is unchanged. None of the refused actions
    // ran.
    EXPECT_EQ(Count(dev.Frames(), "kkkkk"), 5u);
    EXPECT_TRUE(dev.FramesOf("01").empty());
    EXPECT_EQ(registry.Opens, 0);
    for (const auto& event : application.Events()) EXPECT_NE(event.kind, Event::OpenDialog);
    EXPECT_EQ(form.FlashImage, image);
    EXPECT_TRUE(form.BComPort1.IsOpen());
}

TEST_F(MainFormTest, NoWriteStartsFromIdentificationsPump) {
    auto& dev = Attach({});
    // The write click comes at identification's first pump. It is refused with the busy message,
    // identification still ends Identified, and no erase frame goes out.
    application.AtPump(1, [&] { Click(form.ButtonWrite); });
    Click(form.ButtonConect);
    EXPECT_EQ(form.LastOutcome(), Outcome::Identified);
    EXPECT_EQ(Messages().front(), app::kBusyMessage);
    // The refusal reports as every information message does: the sound, then the box.
    const auto& events = application.Events();
    const auto refusal = std::find(events.begin(), events.end(), Event{Event::Message, app::kBusyMessage});
    ASSERT_NE(refusal, events.end());
    ASSERT_NE(refusal, events.begin());
    EXPECT_EQ(*std::prev(refusal), (Event{Event::MessageBeep, "", platform::kMbIconAsterisk}));
    EXPECT_EQ(Count(dev.Frames(), "kkkkk"), 5u);
    EXPECT_TRUE(dev.FramesOf("04").empty());
}

}  // namespace
}  // namespace apptest
