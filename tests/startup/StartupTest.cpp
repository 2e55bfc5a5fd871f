/*
 * Runs the main form's start-up inside a headless application, with a virtual clock, a fake
 * registry of serial ports and a comm interface that fails the test on any call, and checks what
 * start-up leaves behind: the title, the sorted port list, the baud selection, the messages and
 * the flash image. The flash image is hex text, two characters per device byte. A helper rebuilds
 * its lowest 64 KiB straight from the built-in firmware's data records, filling every other byte
 * with 'F', for comparison. The failure cases change the firmware text or hide the port list, and
 * check which steps ran before the failure stopped the rest.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/MainForm.h"
#include "platform/fake/FakeSerialCommRegistry.h"
#include "platform/fake/VirtualClock.h"
#include "resources/BuiltInFirmware.h"
#include "serial/EComPort.h"
#include "toolkit/headless/HeadlessApplication.h"

namespace {

using toolkit::headless::Event;

// Start-up never touches the serial line: any call of the comm interface fails the test.
class NoCommApi : public platform::CommApi {
public:
    // No expectations are ever set, so under the fixture's StrictMock each of these methods fails
    // the test when it is called.
    MOCK_METHOD(std::uint32_t, LastError, (), (override));
    MOCK_METHOD(platform::CommHandle, OpenDevice, (const std::string&), (override));
    MOCK_METHOD(bool, CloseHandle, (platform::CommHandle), (override));
    MOCK_METHOD(bool, SetupComm, (platform::CommHandle, std::uint32_t, std::uint32_t), (override));
    MOCK_METHOD(bool, SetCommState, (platform::CommHandle, const platform::Dcb&), (override));
    MOCK_METHOD(bool, SetCommTimeouts, (platform::CommHandle, const platform::CommTimeouts&), (override));
    MOCK_METHOD(bool, EscapeCommFunction, (platform::CommHandle, std::uint32_t), (override));
    MOCK_METHOD(bool, PurgeComm, (platform::CommHandle, std::uint32_t), (override));
    MOCK_METHOD(bool, ClearCommError, (platform::CommHandle, std::uint32_t*, platform::CommStatus*), (override));
    MOCK_METHOD(bool, GetCommModemStatus, (platform::CommHandle, std::uint32_t*), (override));
    MOCK_METHOD(bool, SetCommMask, (platform::CommHandle, std::uint32_t), (override));
    MOCK_METHOD(bool, WaitCommEvent, (platform::CommHandle, std::uint32_t*, platform::Overlapped*), (override));
    MOCK_METHOD(bool, ReadFile, (platform::CommHandle, void*, std::uint32_t, platform::Overlapped*), (override));
    MOCK_METHOD(bool, WriteFile, (platform::CommHandle, const void*, std::uint32_t, platform::Overlapped*),
                (override));
    MOCK_METHOD(bool, GetOverlappedResult, (platform::CommHandle, platform::Overlapped*, std::uint32_t*, bool),
                (override));
    MOCK_METHOD(bool, CancelIoEx, (platform::CommHandle, platform::Overlapped*), (override));
    MOCK_METHOD(platform::EventHandle, NewEvent, (bool, bool), (override));
    MOCK_METHOD(bool, SetEvent, (platform::EventHandle), (override));
    MOCK_METHOD(bool, CloseEvent, (platform::EventHandle), (override));
    MOCK_METHOD(std::uint32_t, WaitForSingleObject, (platform::EventHandle, std::uint32_t), (override));
    MOCK_METHOD(std::uint32_t, WaitForMultipleObjects, (std::uint32_t, const platform::EventHandle*, bool, std::uint32_t),
                (override));
};

// Splits text whose every line ends in CR LF. For example, "ab\r\ncd\r\n" gives {"ab", "cd"}, with
// no empty last entry, because the loop stops once start reaches the size.
std::vector<std::string> CrLfLines(std::string_view text) {
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find("\r\n", start);
        lines.emplace_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// The first 65,536 bytes of device memory as the built-in firmware gives them, read straight from
// its data records (the text has no other record that moves the base).
std::string FirmwareBytesBelow64K() {
    // Two hex characters per byte: 65,536 bytes take 131,072 characters, all 'F' until a data
    // record covers them.
    std::string memory(2 * 65536, 'F');
    for (const std::string& line : CrLfLines(resources::BuiltInFirmwareText())) {
        // Characters 7 and 8 hold the record type. Only type "00" carries data, so the
        // base-address and end records are skipped.
        if (line.substr(7, 2) != "00") continue;
        const std::size_t count = std::stoul(line.substr(1, 2), nullptr, 16);
        const std::size_t address = std::stoul(line.substr(3, 4), nullptr, 16);
        // For example, ":10000000..." has a count of 0x10 and an address of 0, so its 32 data
        // characters from offset 9 replace characters 0 to 31.
        memory.replace(2 * address, 2 * count, line.substr(9, 2 * count));
    }
    return memory;
}

class StartupTest : public ::testing::Test {
protected:
    // These four are declared before form, so they already exist when form's initializer takes
    // references to them.
    toolkit::headless::HeadlessApplication app;
    platform::fake::VirtualClock clock;
    testing::StrictMock<NoCommApi> comm;
    platform::fake::FakeSerialCommRegistry registry;
    app::TMainForm form{{app, clock, comm, registry}};

    // Each port gets a registry entry named after its position, in the given order, so the form's
    // sorting is what the tests observe.
    void SetPorts(std::vector<std::string> ports) {
        registry.Values.clear();
        for (std::size_t i = 0; i < ports.size(); ++i) {
            registry.Values.push_back({"\\Device\\Serial" + std::to_string(i), ports[i]});
        }
    }
    void Start() {
        // FormCreate runs inside the application's loop, which records the beeps, messages and
        // window events that the tests compare.
        app.Run([&] { form.FormCreate(); });
    }
};

TEST_F(StartupTest, BuiltInFirmwareMakesTheProgramReady) {
    SetPorts({"COM3", "COM10", "COM1"});
    // Read before start-up, so the check that follows can show that selecting 115200 in the box
    // leaves the port's rate as it was.
    const serial::TBaudRate resourceRate = form.BComPort1.BaudRate();
    Start();
    EXPECT_EQ(app.Events(), (std::vector<Event>{{Event::BringToFront, {}}, {Event::MessageBeep, {}, 0x40}}));
    EXPECT_EQ(app.Title(), "MT-R508 Bootloader (від 15.11.17)");
    EXPECT_EQ(form.Caption(), "MT-R508 Bootloader (від 15.11.17)");
    // Sorted as plain strings, which is why "COM10" comes before "COM3".
    EXPECT_EQ(form.cbPort.Items(), (std::vector<std::string>{"COM1", "COM10", "COM3"}));
    EXPECT_EQ(form.cbPort.ItemIndex(), 0);
    EXPECT_EQ(form.cbBaudRate.ItemIndex(), 12);
    EXPECT_EQ(form.cbBaudRate.Text(), "115200");
    // Selecting from code runs no change handler: the port keeps the rate of the window's definition.
    EXPECT_EQ(form.BComPort1.BaudRate(), resourceRate);
    EXPECT_NE(form.BComPort1.BaudRate(), serial::br115200);
    EXPECT_EQ(form.MemoAbout.Text(), "");
    EXPECT_EQ(form.ProgressbarReadWrite.Progress(), 0);
    EXPECT_EQ(form.LabelNameOfHex.Caption(), "Мікропрограма готова до запису");
    EXPECT_TRUE(form.ButtonWrite.Enabled());
    EXPECT_EQ(form.TextTerminal.Text(), resources::BuiltInFirmwareText());

    // 40,000,000 hex characters, that is 20,000,000 device bytes.
    ASSERT_EQ(form.FlashImage.size(), 40'000'000u);
    EXPECT_TRUE(form.FlashImage.compare(0, 131'072, FirmwareBytesBelow64K()) == 0);
    EXPECT_EQ(form.FlashImage.find_first_not_of('F', 131'072), std::string::npos);
    // Device address 0x6800 sits at text offset 53,248, and the 24 characters are its 12 bytes.
    EXPECT_EQ(form.FlashImage.substr(2 * 0x6800, 24), "55AAAA553137313131350200");
}

TEST_F(StartupTest, EmptyPortListSelectsNothingAndStartUpGoesOn) {
    Start();
    EXPECT_TRUE(form.cbPort.Items().empty());
    // With no ports, nothing is selected, yet the baud box and the firmware build still run
    // without a message.
    EXPECT_EQ(form.cbPort.ItemIndex(), -1);
    EXPECT_EQ(form.cbBaudRate.ItemIndex(), 12);
    EXPECT_TRUE(app.Messages().empty());
    EXPECT_EQ(form.LabelNameOfHex.Caption(), "Мікропрограма готова до запису");
}

TEST_F(StartupTest, BadLineInTheBuiltInTextIsReportedAndNoImageIsBuilt) {
    SetPorts({"COM1"});
    std::vector<std::string> lines = CrLfLines(resources::BuiltInFirmwareText());
    const std::size_t k = 700;
    std::string& line = lines[k - 1];
    // Changing the last checksum digit of the 700th line, index 699, makes its checksum wrong, and
    // the message reports it by its 1-based number.
    line.back() = line.back() == '0' ? '1' : '0';  // a wrong checksum
    form.TextTerminal.SetLines(lines);
    // Disabled beforehand, so the later check shows that a failed build leaves the button as it
    // was rather than enabling it.
    form.ButtonWrite.SetEnabled(false);
    // Kept so the check below can show that the memo was non-empty and was cleared before the
    // build failed.
    const std::string memoText = form.MemoAbout.Text();

    Start();
    EXPECT_EQ(app.Events(),
              (std::vector<Event>{{Event::MessageBeep, {}, 0x10},
                                  {Event::Message, "Помилка контрольної суми у строці мікропрограми: 700! (" + line + ")"}}));
    EXPECT_EQ(form.LabelNameOfHex.Caption(), "Визначте прилад");
    EXPECT_TRUE(form.FlashImage.empty());
    EXPECT_FALSE(form.ButtonWrite.Enabled());
    // The steps before the build are done.
    EXPECT_EQ(form.cbPort.ItemIndex(), 0);
    EXPECT_NE(memoText, "");
    EXPECT_EQ(form.MemoAbout.Text(), "");
}

TEST_F(StartupTest, BuiltInTextThatPlacesNoByteIsRefusedAndNoImageIsBuilt) {
    SetPorts({"COM1"});
    // A base-address record, a data record of zero bytes and an end record: valid lines that place
    // no byte.
    form.TextTerminal.SetLines({":020000040000FA", ":0000000000", ":00000001FF"});
    form.ButtonWrite.SetEnabled(false);
    Start();
    EXPECT_EQ(app.Events(), (std::vector<Event>{{Event::MessageBeep, {}, 0x10},
                                                {Event::Message, "Мікропрограма не містить даних для запису!"}}));
    EXPECT_EQ(form.LabelNameOfHex.Caption(), "Визначте прилад");
    EXPECT_TRUE(form.FlashImage.empty());
    EXPECT_EQ(form.FlashImageEnd, 0u);
    EXPECT_FALSE(form.ButtonWrite.Enabled());
    EXPECT_EQ(form.ProgressbarReadWrite.Progress(), 0);
}

TEST_F(StartupTest, MissingPortListIsReportedAndEndsStartUp) {
    // Start-up stops at the port list: the title is already set, but the baud box, memo, progress
    // bar and image are never reached.
    registry.KeyMissing = true;
    const std::string memoText = form.MemoAbout.Text();
    form.ProgressbarReadWrite.SetProgress(5);
    Start();
    EXPECT_EQ(app.Events(), (std::vector<Event>{{Event::Exception, serial::kRegistryErrorMessage}}));
    EXPECT_EQ(app.Title(), "MT-R508 Bootloader (від 15.11.17)");  // the step before
    EXPECT_TRUE(form.cbPort.Items().empty());
    EXPECT_EQ(form.cbPort.ItemIndex(), -1);
    EXPECT_EQ(form.cbBaudRate.ItemIndex(), -1);
    EXPECT_EQ(form.MemoAbout.Text(), memoText);
    // Preset to 5, which shows that resetting the progress bar comes after reading the port list.
    EXPECT_EQ(form.ProgressbarReadWrite.Progress(), 5);
    EXPECT_TRUE(form.FlashImage.empty());
    EXPECT_EQ(form.LabelNameOfHex.Caption(), "Визначте прилад");
    // Still enabled in its initial state, since the step that disables it is never reached.
    EXPECT_TRUE(form.ButtonWrite.Enabled());
}

}  // namespace
