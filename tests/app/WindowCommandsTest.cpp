// The key dispatch, the port list refresh, the small handlers and the Open command.
#include "tests/app/MainFormFixture.h"

#include <cstdio>
#include <fstream>

#include "platform/Desktop.h"

namespace apptest {
namespace {

using protocol::Outcome;
using toolkit::kAlt;
using toolkit::kCtrl;
using toolkit::kShift;

// Each case presses one key with its modifiers on a fresh window and checks everything that
// follows from it. F1 shows the About window whatever the modifiers are. E expands the window only
// when Ctrl and Shift are both held, with or without Alt. R with Ctrl and Shift refreshes the port
// list. The other combinations do nothing visible.
TEST_F(MainFormTest, KeyDispatchHonoursTheModifiers) {
    struct Case {
        std::uint16_t key;
        unsigned shift;
        int about;           // About window shown
        int outerHeight;     // 340 once expanded
        const char* message; // the message it shows, if any
    };
    const Case cases[] = {
        {toolkit::kVkF1, 0, 1, 0, nullptr},
        {toolkit::kVkF1, kShift, 1, 0, nullptr},
        {toolkit::kVkF1, kCtrl | kAlt, 1, 0, nullptr},
        {toolkit::kVkE, kCtrl, 0, 0, nullptr},
        {toolkit::kVkE, kShift, 0, 0, nullptr},
        {toolkit::kVkE, kCtrl | kShift, 0, 340, nullptr},
        {toolkit::kVkE, kCtrl | kShift | kAlt, 0, 340, nullptr},
        {toolkit::kVkR, 0, 0, 0, nullptr},
        {toolkit::kVkR, kShift, 0, 0, nullptr},
        {toolkit::kVkR, kCtrl | kShift, 0, 0, "Порти оновлено!"},
        {toolkit::kVkL, kShift | kAlt, 0, 0, nullptr},
        {toolkit::kVkDelete, kShift, 0, 0, nullptr},
        {toolkit::kVkEscape, kCtrl, 0, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << c.key << " shift " << c.shift);
        application.ClearEvents();
        aboutShown = 0;
        // The height is reset for every case, so an expansion in one case cannot carry over and
        // each case sees either 0 or 340.
        form.SetOuterHeight(0);
        form.ProgressbarReadWrite.SetProgress(5);  // so that Delete would have something to cancel

        Key(c.key, c.shift);

        EXPECT_EQ(aboutShown, c.about);
        EXPECT_EQ(form.OuterHeight(), c.outerHeight);
        // A null message means the case must show no message at all; otherwise it must show
        // exactly that one.
        EXPECT_EQ(Messages(), c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{});
        EXPECT_TRUE(Beeps().empty());
        // Shift+Delete with progress to cancel still sets no cancel request.
        EXPECT_FALSE(form.CancelRequested);
        // No case touches the port: even the refresh reads only the registry.
        EXPECT_TRUE(comm.Calls().empty());
    }
}

TEST_F(MainFormTest, CtrlRRefreshesThePortListWithoutMovingTheFocus) {
    registry.Values = {{"a", "ttyS9"}, {"b", "COM10"}, {"c", "COM2"}};
    form.FocusControl(form.ButtonWrite);
    Key(toolkit::kVkR, kCtrl);
    // The names come back in plain string order, so "COM10" sorts before "COM2" ('1' < '2') and
    // the capital letters sort before "ttyS9".
    EXPECT_EQ(form.cbPort.Items(), (std::vector<std::string>{"COM10", "COM2", "ttyS9"}));
    EXPECT_EQ(form.cbPort.ItemIndex(), 0);
    // The refresh selects the first name but leaves the focus on the control that had it.
    EXPECT_EQ(form.ActiveControl(), &form.ButtonWrite);
    EXPECT_EQ(Messages(), std::vector<std::string>{"Порти оновлено!"});

    // An empty list selects nothing and is still announced.
    application.ClearEvents();
    // The empty registry gives an empty list with index -1, yet the refresh message still shows.
    registry.Values.clear();
    Key(toolkit::kVkR, kCtrl);
    EXPECT_TRUE(form.cbPort.Items().empty());
    EXPECT_EQ(form.cbPort.ItemIndex(), -1);
    EXPECT_EQ(Messages(), std::vector<std::string>{"Порти оновлено!"});

    // A registry that cannot be read leaves the list as it was.
    application.ClearEvents();
    form.cbPort.SetItems({"COM7"});
    form.cbPort.SetItemIndex(-1);
    // With the key missing, the old items and the -1 selection both stay, and the registry error
    // replaces the refresh message.
    registry.KeyMissing = true;
    Key(toolkit::kVkR, kCtrl);
    EXPECT_EQ(form.cbPort.Items(), std::vector<std::string>{"COM7"});
    EXPECT_EQ(form.cbPort.ItemIndex(), -1);
    EXPECT_EQ(Messages(), std::vector<std::string>{serial::kRegistryErrorMessage});
}

TEST_F(MainFormTest, TheSmallHandlersBeepShowAndStart) {
    Click(form.PNGButton6);
    Click(form.sButton3);
    // The About callback only counts its calls and adds no event, so the expected event list holds
    // only the beeps and the shell starts.
    EXPECT_EQ(aboutShown, 2);
    application.Run([&] { form.Label1.Click(); });
    Click(form.sButton2);
    const std::vector<Event> expected = {
        {Event::MessageBeep, "", platform::kMbIconAsterisk},
        {Event::MessageBeep, "", platform::kMbIconAsterisk},
        {Event::Shell, "open devmgmt.msc", 0, platform::kSwShowNormal},
        {Event::MessageBeep, "", platform::kMbIconAsterisk},
        {Event::Shell, "https://mt-r508.example/", 0, platform::kSwShow},
    };
    EXPECT_EQ(application.Events(), expected);

    // Without an About window set, the buttons only beep (and nothing fails).
    form.ShowAboutWindow = nullptr;
    application.ClearEvents();
    Click(form.PNGButton6);
    Click(form.sButton3);
    EXPECT_EQ(application.Events(), (std::vector<Event>{{Event::MessageBeep, "", platform::kMbIconAsterisk},
                                                        {Event::MessageBeep, "", platform::kMbIconAsterisk}}));
}

// Each handler must repaint the window before it pumps the message loop.
TEST_F(MainFormTest, ResizeAndActivationRepaintTheWholeWindowThenPump) {
    // Notes the pump count at each repaint of the window.
    struct RepaintLog final : toolkit::ControlPeer {
        // The log records the application's pump count at every repaint.
        explicit RepaintLog(const toolkit::headless::HeadlessApplication& app) : app(app) {}
        void Changed(toolkit::Control&) override {}
        void Repaint(toolkit::Control&) override { repaintedAtPump.push_back(app.PumpCount()); }
        const toolkit::headless::HeadlessApplication& app;
        std::vector<std::uint64_t> repaintedAtPump;
    } log(application);
    form.SetPeer(&log);
    application.Run([&] { form.FormResize(); });
    application.Run([&] { form.FormActivate(); });
    // The peer is detached before the log goes out of scope.
    form.SetPeer(nullptr);
    // A repaint at pump 0 and then at pump 1 means the resize repainted before its own pump and
    // the activation did the same before its pump. That makes two pumps in all.
    EXPECT_EQ(log.repaintedAtPump, (std::vector<std::uint64_t>{0, 1}));
    EXPECT_EQ(application.PumpCount(), 2u);
}

TEST_F(MainFormTest, PickingFromTheListsActsOnlyOnTheUsersPick) {
    const serial::TBaudRate before = form.BComPort1.BaudRate();
    // Setting the index from code leaves the port's rate unchanged; only Pick, as the user's
    // choice, runs the change handler.
    form.cbBaudRate.SetItemIndex(3);  // from code: no change handler
    EXPECT_EQ(form.BComPort1.BaudRate(), before);
    application.Run([&] { form.cbBaudRate.Pick(6); });
    EXPECT_EQ(form.BComPort1.BaudRate(), serial::br9600);
    application.Run([&] { form.cbBaudRate.Pick(14); });
    EXPECT_EQ(form.BComPort1.BaudRate(), serial::br256000);

    form.FocusControl(form.ButtonWrite);
    application.Run([&] { form.cbPort.Pick(0); });
    // Picking a port moves the focus to the connect button.
    EXPECT_EQ(form.ActiveControl(), &form.ButtonConect);

    application.Run([&] { form.sComboBoxSkinName.Pick(0); });
    EXPECT_EQ(form.SkinName, "sComboBoxSkinName");
}

// A firmware file in the test's temporary folder.
class OpenCommandTest : public MainFormTest {
protected:
    std::string WriteFile(const std::string& name, const std::string& text) {
        const std::string path = testing::TempDir() + name;
        // The file is written in binary mode so that its line endings and bytes stay exactly as
        // given. The path is kept so the destructor can remove it.
        std::ofstream(path, std::ios::binary) << text;
        paths_.push_back(path);
        return path;
    }
    ~OpenCommandTest() override {
        // Any failure to remove a file is ignored.
        for (const auto& path : paths_) std::remove(path.c_str());
    }

private:
    std::vector<std::string> paths_;
};

TEST_F(OpenCommandTest, AValidFileBecomesTheImageAndIsNamedInTheStatusLine) {
    const std::string path = WriteFile("dev.hex", ":0400000001020304f2\n:00000001ff\n");
    // The Write button is disabled first so the test can show that opening a valid file enables
    // it.
    form.ButtonWrite.SetEnabled(false);
    application.QueueOpenDialogAnswer(path);

    Click(form.ButtonOpenHex);

    EXPECT_EQ(form.LastOutcome(), Outcome::Opened);
    EXPECT_EQ(application.LastOpenDialogFilter(), "Файли: I8HEX, I16HEX, I32HEX|*.hex");
    // The terminal shows the records with their hex digits in capitals.
    EXPECT_EQ(form.TextTerminal.Lines(), (std::vector<std::string>{":0400000001020304F2", ":00000001FF"}));
    EXPECT_EQ(form.FlashImage.substr(0, 12), "01020304FFFF");
    // The image keeps its full size of 40,000,000 characters; bytes the file does not place stay
    // FF.
    EXPECT_EQ(form.FlashImage.size(), 40'000'000u);
    EXPECT_EQ(form.LabelNameOfHex.Caption(), "Мікропрограма : dev.hex - відкрита. Запишіть в прилад");
    EXPECT_EQ(Messages(), std::vector<std::string>{"Мікропрограма відкрита,\r\n   запишіть її в прилад"});
    EXPECT_EQ(Beeps().back(), platform::kMbIconAsterisk);
    EXPECT_TRUE(form.ButtonWrite.Enabled());
    EXPECT_EQ(form.OpenDialogFileName, path);
}

// A UTF-8 byte-order mark before the first line (an editor's) is no part of it: the first record
// is placed. One at the start of a later line stays part of that line, which is then no record.
TEST_F(OpenCommandTest, AByteOrderMarkBeforeTheFirstLineIsLeftOut) {
    const std::string path =
        WriteFile("bom.hex", "\xEF\xBB\xBF:0400000001020304F2\r\n\xEF\xBB\xBF:0400040005060708DE\r\n:00000001FF\r\n");
    application.QueueOpenDialogAnswer(path);

    Click(form.ButtonOpenHex);

    EXPECT_EQ(form.LastOutcome(), Outcome::Opened);
    // The later line keeps its mark, which shows in the terminal as three extra characters before
    // the ":".
    EXPECT_EQ(form.TextTerminal.Lines(),
              (std::vector<std::string>{":0400000001020304F2", "п»ї:0400040005060708DE", ":00000001FF"}));
    // The second line's bytes are not placed: after the first record's four bytes the image stays
    // FF.
    EXPECT_EQ(form.FlashImage.substr(0, 16), "01020304FFFFFFFF");
}

TEST_F(OpenCommandTest, ACancelledDialogOrAnUnreadableOrRefusedFileChangesNothing) {
    form.FlashImage = "AABB";
    form.TextTerminal.SetText(":00000001FF\r\n");
    const std::string status = form.LabelNameOfHex.Caption();

    application.QueueOpenDialogAnswer(std::nullopt);
    Click(form.ButtonOpenHex);
    // A cancelled dialog sets no outcome, shows no message and leaves the terminal as it was.
    EXPECT_EQ(form.LastOutcome(), Outcome::None);
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(form.TextTerminal.Text(), ":00000001FF\r\n");

    application.QueueOpenDialogAnswer(testing::TempDir() + "missing.hex");
    Click(form.ButtonOpenHex);
    EXPECT_EQ(form.LastOutcome(), Outcome::SystemError);
    ASSERT_EQ(application.Events().back().kind, Event::Exception);
    // An unreadable file ends as an exception whose text names the file, and the terminal is left
    // unchanged.
    EXPECT_NE(application.Events().back().text.find("missing.hex"), std::string::npos);
    EXPECT_EQ(form.TextTerminal.Text(), ":00000001FF\r\n");

    // Events are cleared so that the message count below covers only the refused file.
    application.ClearEvents();
    const std::string path = WriteFile("bad.hex", ":0400000001020304F2\r\n:0400040001020304F0\r\n");
    application.QueueOpenDialogAnswer(path);
    Click(form.ButtonOpenHex);
    EXPECT_EQ(form.LastOutcome(), Outcome::FirmwareRefused);
    EXPECT_EQ(Messages().size(), 1u);
    // The refused file leaves both the image and the status line as they were.
    EXPECT_EQ(form.FlashImage, "AABB");
    EXPECT_EQ(form.LabelNameOfHex.Caption(), status);
    EXPECT_EQ(form.TextTerminal.Lines().size(), 2u);  // the new file's text stays
}

// A file given by mistake (here a binary one, none of whose lines begins with ":") holds no byte
// to write: it is refused as a text that fails the line test is, and the firmware prepared before
// stays the one that a write sends.
TEST_F(OpenCommandTest, AFileThatPlacesNoByteIsRefusedAndChangesNothing) {
    form.FlashImage = "AABB";
    form.FlashImageEnd = 2;
    form.LabelNameOfHex.SetCaption("Мікропрограма готова до запису");
    form.ProgressbarReadWrite.SetProgress(3);
    // The length is given because the text holds null characters, which would end a string built
    // from a plain char pointer. The literal is split after "\x7F" so that the following "E" is
    // not read as part of that hex escape.
    const std::string path = WriteFile("firmware.bin", std::string("\x7F" "ELF\x02\x01\x01\0\0\n\x90\xC3:\n", 14));
    // Both states of the Write button are tried, to show that a refusal keeps whichever state it
    // found.
    for (const bool enabled : {true, false}) {
        form.ButtonWrite.SetEnabled(enabled);
        // Events are cleared each round so that the beeps and messages checked are that round's
        // alone.
        application.ClearEvents();
        application.QueueOpenDialogAnswer(path);
        Click(form.ButtonOpenHex);
        EXPECT_EQ(form.LastOutcome(), Outcome::FirmwareRefused);
        EXPECT_EQ(Beeps(), std::vector<std::uint32_t>{platform::kMbIconHand});
        EXPECT_EQ(Messages(), std::vector<std::string>{"Мікропрограма не містить даних для запису!"});
        EXPECT_TRUE(form.FlashImage == "AABB");  // (not printed: a failure would print 40 MB)
        EXPECT_EQ(form.FlashImageEnd, 2u);
        EXPECT_EQ(form.LabelNameOfHex.Caption(), "Мікропрограма готова до запису");
        EXPECT_EQ(form.ButtonWrite.Enabled(), enabled);
        // The progress bar goes back to 0 even though the file is refused.
        EXPECT_EQ(form.ProgressbarReadWrite.Progress(), 0);
        EXPECT_EQ(form.TextTerminal.Lines().size(), 2u);  // the file's text stays
    }
}

}  // namespace
}  // namespace apptest
