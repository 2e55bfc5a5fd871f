/*
 * Builds the main window in code and runs the device commands from its handlers. The constructor
 * places each control, puts the built-in firmware into TextTerminal and wires events to handlers;
 * FormCreate then lists the ports and builds the flash image from that text. The command handlers
 * go through RunExclusive, which refuses overlapping commands and records each outcome. Device
 * commands also add a fine timer and a protocol::Session over the window's port, image and stop
 * flags. While a session runs, the window is its observer: the callbacks set labels, gauges, memos
 * and button states, and the exchange's reply fields are copied back when the session ends.
 */
#include "app/MainForm.h"

#include <exception>

#include "app/ImageControls.h"
#include "image/LoadHexFile.h"
#include "platform/Desktop.h"
#include "platform/FineTimer.h"
#include "protocol/CancelAndReset.h"
#include "protocol/Exchanges.h"
#include "app/FrameLog.h"
#include "protocol/IdentifyDevice.h"
#include "protocol/WriteFirmware.h"
#include "protocol/WriteSteps.h"
#include "resources/BuiltInFirmware.h"
#include "serial/ListSerialPorts.h"

namespace app {
namespace {

constexpr long kLabelTextColor = 0x434C58;  // RGB(67, 76, 88)

// Gives a control its parent and its bounds, in the order left, top, width, height.
void Place(toolkit::Control& control, toolkit::Control* parent, int left, int top, int width, int height) {
    control.Parent = parent;
    control.Bounds = {left, top, width, height};
}

}  // namespace

TMainForm::TMainForm(app::Services services)
    : toolkit::Form("MainForm"), BComPort1(services.Comm), services_(services) {
    using toolkit::CursorKind;
    // The client area is 302 by 130. Controls placed from Label3 on (top 149 and lower) lie below
    // it, and TextTerminal starts left of it, so they stay out of view until Ctrl+Shift+E enlarges
    // the window.
    ClientWidth = 302;
    ClientHeight = 130;
    // Lets FormKeyDown see the shortcut keys whichever control has the focus.
    KeyPreview = true;

    Place(sPanel1, this, 7, 8, 289, 73);
    Place(Label1, &sPanel1, 49, 17, 28, 13);
    Label1.Hint = "Запустити диспетчер пристроїв";
    Label1.Color = kLabelTextColor;
    Place(cbPort, &sPanel1, 30, 37, 73, 21);
    cbPort.Hint = "Ctrl+R оновлення списку портів";
    cbPort.Cursor = CursorKind::HandPoint;
    Place(ButtonWrite, &sPanel1, 128, 8, 73, 57);
    ButtonWrite.Hint =
        "\rКоманда запису!\r\rЗаборонено переривати процедуру запису, інакше це може привести до "
        "некоректної роботи приладу!";
    ButtonWrite.Cursor = CursorKind::HandPoint;
    Place(PNGButton6, &sPanel1, 224, 15, 41, 42);
    PNGButton6.Hint = "Про програму";
    PNGButton6.Cursor = CursorKind::HandPoint;
    Place(LabelNameOfHex, this, 10, 87, 86, 13);
    LabelNameOfHex.Color = kLabelTextColor;
    Place(ProgressbarReadWrite, this, 6, 104, 289, 17);
    Place(Label3, this, 12, 149, 110, 13);
    Place(ProgressbarWrite, this, 8, 167, 265, 9);
    Place(cbBaudRate, this, 16, 190, 81, 21);
    cbBaudRate.Hint = "Швидкість встановлюється відповідно до документації на прилад";
    cbBaudRate.Cursor = CursorKind::HandPoint;
    // The item order matters twice: kBaudRateItem115200 is 12, the index of "115200" here, and
    // cbBaudRateChange casts the index straight to serial::TBaudRate.
    cbBaudRate.SetItems({"110", "300", "600", "1200", "2400", "4800", "9600", "14400", "19200", "38400", "56000",
                         "57600", "115200", "128000", "256000"});
    Place(sPanel3, this, 248, 200, 41, 153);
    Place(sButton2, &sPanel3, 8, 12, 25, 57);
    sButton2.Hint = "Сайт виробника";
    Place(sButton3, &sPanel3, 8, 84, 25, 57);
    sButton3.Hint = "Інформація про програму";
    Place(sPanel2, this, 8, 224, 265, 81);
    Place(ButtonConect, &sPanel2, 31, 16, 81, 57);
    ButtonConect.Cursor = CursorKind::HandPoint;
    Place(ButtonOpenHex, &sPanel2, 152, 16, 81, 57);
    ButtonOpenHex.Hint = "Повинна бути точна відповідність приладу і мікропрограми для нього";
    ButtonOpenHex.Cursor = CursorKind::HandPoint;
    Place(TextTerminal, this, -288, 320, 465, 225);
    // The built-in firmware starts in TextTerminal, so FormCreate builds an image without any file
    // being opened.
    TextTerminal.SetText(std::string(resources::BuiltInFirmwareText()));
    Place(MemoAbout, this, 264, 368, 273, 193);
    // The definition fills MemoAbout with another build's HEX text; start-up empties it unread.
    MemoAbout.SetText(":020000040000FA\r\n:00000001FF\r\n");
    Place(sComboBoxSkinName, this, 32, 760, 145, 21);
    sComboBoxSkinName.SetEditableText("sComboBoxSkinName");

    // Set once, here, before any session can use BComPort1.
    protocol::SetCommandTimeouts(BComPort1);
    BComPort1.ExceptionHandler = [this](const std::exception& error) { Application().HandleException(error); };

    // Handlers are wired only after the controls are set, so setting items and text above fires
    // none of them.
    ButtonWrite.OnClick = [this] { ButtonWriteClick(); };
    PNGButton6.OnClick = [this] { PNGButton6Click(); };
    Label1.OnClick = [this] { Label1Click(); };
    cbPort.OnChange = [this] { cbPortChange(); };
    cbBaudRate.OnChange = [this] { cbBaudRateChange(); };
    ButtonConect.OnClick = [this] { ButtonConectClick(); };
    ButtonOpenHex.OnClick = [this] { ButtonOpenHexClick(); };
    sButton2.OnClick = [this] { sButton2Click(); };
    sButton3.OnClick = [this] { sButton3Click(); };
    sComboBoxSkinName.OnChange = [this] { sComboBoxSkinNameChange(); };
}

void TMainForm::FormCreate() {
    Application().SetTitle(kMainCaption);
    SetCaption(kMainCaption);

    // Starts from the combo's current items, where RefreshPorts starts from an empty list.
    std::vector<std::string> ports = cbPort.Items();
    serial::ListSerialPorts(services_.Registry, ports);
    cbPort.SetItems(std::move(ports));
    cbPort.SetItemIndex(0);
    cbBaudRate.SetItemIndex(kBaudRateItem115200);
    MemoAbout.Clear();
    ProgressbarReadWrite.SetProgress(0);

    // A temporary ImageControls ties the build to TextTerminal, the read/write gauge and the Write
    // button. On refusal, LabelNameOfHex keeps its initial kStatusIdentifyDevice caption.
    if (!ImageControls(Application(), TextTerminal, ProgressbarReadWrite, ButtonWrite)
             .Build(FlashImage, FlashImageEnd, services_.Clock)) {
        return;
    }
    LabelNameOfHex.SetCaption(kStatusReady);
}

protocol::PortLine TMainForm::Line() {
    return {BComPort1, cbPort.Text(), cbBaudRate.ItemIndex(), services_.Clock};
}

template <typename Command>
protocol::CommandResult TMainForm::RunSession(Command&& command, protocol::CommandOptions options) {
    // image is declared before session and keep after it. keep's destructor therefore runs while
    // session is still alive, and image outlives both.
    const protocol::FirmwareImage image{FlashImage, FlashImageEnd, OpenDialogFileName};
    protocol::Session session(Line(), *this, {CancelRequested, StopRequested}, options, &image);
    // Copies the exchange's reply fields in its destructor, so they reach the window both after
    // command returns and while an exception from it unwinds.
    struct Keep {
        TMainForm& form;
        protocol::Session& session;
        ~Keep() {
            form.InfoReply = session.InfoReply;
            form.ReplyCode = session.ReplyCode;
            form.ReplyText = session.ReplyText;
            form.CommandText = session.CommandText;
        }
    } keep{*this, session};
    return command(session);
}

void TMainForm::Pump() {
    Application().ProcessMessages();
}

void TMainForm::Attention() {
    Application().BringToFront();
}

void TMainForm::Status(const std::string& text) {
    LabelNameOfHex.SetCaption(text);
}

void TMainForm::Description(const std::string& text) {
    // Replaces MemoAbout's whole text; the lines that LogLine adds later follow it.
    MemoAbout.SetText(text);
}

void TMainForm::LogLine(std::string_view verb, std::string_view frame) {
    LogSentFrame(MemoAbout, verb, frame);
}

// Of and Value drive the read/write gauge, and Block drives the second bar. The second bar's
// maximum changes only when Blocks is positive, so a report with Blocks 0 keeps the last maximum
// and still moves the position.
void TMainForm::Progressed(const protocol::Progress& progress) {
    ProgressbarReadWrite.SetMaxValue(progress.Of);
    ProgressbarReadWrite.SetProgress(progress.Value);
    if (progress.Blocks > 0) ProgressbarWrite.SetMax(progress.Blocks);
    ProgressbarWrite.SetPosition(progress.Block);
}

void TMainForm::Delays(const int (&delays)[3]) {
    Label3.SetCaption(protocol::CalibrationText(delays));
}

// Any sound but FailureTones is passed on as a MessageBeep type by its enum value. FailureTones
// instead plays three falling tones, 1200, 800 and 500, each given 200.
void TMainForm::Sounded(protocol::Sound sound) {
    if (sound != protocol::Sound::FailureTones) {
        Application().MessageBeep(static_cast<std::uint32_t>(sound));
        return;
    }
    Application().Beep(1200, 200);
    Application().Beep(800, 200);
    Application().Beep(500, 200);
}

void TMainForm::Shown(const protocol::Message& message) {
    using protocol::MessageId;
    // The controls are set before the message box is shown, so they are already in their new state
    // while it is open.
    switch (message.Id) {
        // Only in a write does a refused loader also disable Open; then, as for NotFound,
        // TextTerminal is cleared.
        case MessageId::LoaderRefused:
            if (writing_) ButtonOpenHex.SetEnabled(false);
            [[fallthrough]];
        case MessageId::NotFound: TextTerminal.Clear(); break;
        case MessageId::Identified: ButtonOpenHex.SetEnabled(true); break;
        // Each end of a write gives back the port, rate and Identify controls that WriteBegins
        // disabled.
        case MessageId::EraseFailed:
        case MessageId::WriteFailed:
        case MessageId::FlashFailed:
        case MessageId::Written:
            cbPort.SetEnabled(true);
            cbBaudRate.SetEnabled(true);
            ButtonConect.SetEnabled(true);
            break;
        default: break;
    }
    Application().ShowMessage(message.Text);
}

void TMainForm::DeviceFound(const protocol::DeviceInfo& info) {
    DeviceInfo = info;
}

void TMainForm::WriteBegins() {
    ButtonOpenHex.SetEnabled(true);
    cbPort.SetEnabled(false);
    cbBaudRate.SetEnabled(false);
    ButtonConect.SetEnabled(false);
    ButtonWrite.SetEnabled(false);
}

void TMainForm::PhaseChanged(protocol::WritePhase phase) {
    WritePhase = phase;
}

template <typename Command>
void TMainForm::RunExclusive(Command&& command) {
    // A handler that the message pump runs during a command lands here and is refused with Busy
    // instead of starting a second session.
    if (busy_) {
        lastOutcome_ = CommandOutcome::Busy;
        Application().MessageBeep(platform::kMbIconAsterisk);
        Application().ShowMessage(kBusyMessage);
        return;
    }
    // Clears the flag on every end; an error that ends the command is recorded as its outcome.
    struct Scope {
        TMainForm& form;
        // Example: the count is 0 at entry and 1 while an exception from command() unwinds; 1 > 0,
        // so SystemError is recorded.
        int exceptions = std::uncaught_exceptions();
        ~Scope() {
            form.busy_ = false;
            if (std::uncaught_exceptions() > exceptions) form.lastOutcome_ = CommandOutcome::SystemError;
        }
    };
    busy_ = true;
    lastOutcome_ = CommandOutcome::None;
    Scope scope{*this};
    // If command() throws, this assignment never happens. lastOutcome_ stays None until Scope
    // records SystemError, and the exception goes on to the caller.
    lastOutcome_ = command();
}

template <typename Command>
void TMainForm::RunDeviceCommand(Command&& command) {
    RunExclusive([&] {
        // The fine timer lives only inside the exclusive lambda, so it covers exactly the command
        // and is never started for a refused click.
        platform::FineTimer fine;
        return command();
    });
}

void TMainForm::ButtonWriteClick() {
    RunWrite(protocol::ExchangePolicy::Specified);
}

void TMainForm::FastWriteClick() {
    RunWrite(protocol::ExchangePolicy::Fast);
}

void TMainForm::RunWrite(protocol::ExchangePolicy policy) {
    RunDeviceCommand([this, policy] {
        // Set before the session starts, so Shown treats a refused loader as one met in a write.
        writing_ = true;
        const auto result = RunSession(protocol::WriteFirmware, {.Policy = policy, .ForceVersion = ForceVersion});
        if (result.Outcome == CommandOutcome::Done) {
            FocusControl(ButtonConect);
            // After a completed write, the Write button stays disabled until CancelWrite or a
            // later image build enables it again.
            ButtonWrite.SetEnabled(false);
        }
        return result.Outcome;
    });
}

void TMainForm::ButtonConectClick() {
    RunDeviceCommand([this] {
        // Identification clears writing_, so a refused loader met here leaves Open enabled.
        writing_ = false;
        const auto result = RunSession(protocol::IdentifyCommand);
        if (result.Outcome == CommandOutcome::Identified) FocusControl(ButtonOpenHex);
        return result.Outcome;
    });
}

void TMainForm::ButtonOpenHexClick() {
    // Not a device command, so it runs without a fine timer. It is still exclusive, so the image
    // is not rebuilt while a session uses FlashImage.
    RunExclusive([this] {
        std::string fileName;
        // A cancelled dialog records None and changes nothing.
        if (!Application().ExecuteOpenDialog(kOpenDialogFilter, fileName)) return CommandOutcome::None;
        // The name is stored before loading, so it is already the new one even when the build
        // below refuses the text.
        OpenDialogFileName = fileName;
        // If LoadHexFile throws, RunExclusive records SystemError.
        TextTerminal.SetLines(image::LoadHexFile(fileName));
        if (!ImageControls(Application(), TextTerminal, ProgressbarReadWrite, ButtonWrite)
                 .Build(FlashImage, FlashImageEnd, services_.Clock)) {
            return CommandOutcome::FirmwareRefused;
        }
        LabelNameOfHex.SetCaption(image::OpenedStatus(fileName));
        Application().ShowMessage(kOpenedMessage);
        return CommandOutcome::Opened;
    });
}

void TMainForm::FormKeyDown(std::uint16_t key, unsigned shift) {
    const bool ctrl = (shift & toolkit::kCtrl) != 0;
    // F1 is matched whatever modifiers are held. F1, Ctrl+Shift+E and Ctrl+Del ignore busy_, so
    // Ctrl+Del can reach a write that holds it; Ctrl+R and Ctrl+L run exclusively.
    if (key == toolkit::kVkF1) {
        if (ShowAboutWindow) ShowAboutWindow();
    } else if (key == toolkit::kVkE && ctrl && (shift & toolkit::kShift) != 0) {
        SetOuterHeight(kExpandedOuterHeight);
    } else if (key == toolkit::kVkDelete && ctrl) {
        CancelWrite();
    } else if (key == toolkit::kVkR && ctrl) {
        RunExclusive([this] {
            RefreshPorts();
            return CommandOutcome::None;
        });
    } else if (key == toolkit::kVkL && ctrl) {
        RunDeviceCommand([this] { return RunSession(protocol::ResetDevice).Outcome; });
    }
}

void TMainForm::CancelWrite() {
    // With the gauge at 0, no write has counted any progress, and Ctrl+Del does nothing.
    if (ProgressbarReadWrite.Progress() == 0) return;
    CancelRequested = true;
    ButtonConect.SetEnabled(true);
    ButtonOpenHex.SetEnabled(true);
    ButtonWrite.SetEnabled(true);
    cbPort.SetEnabled(true);
    cbBaudRate.SetEnabled(true);
    // The controls are given back before the write has stopped; ReportCancel then tells the
    // window, as observer, of the cancel.
    protocol::ReportCancel(*this);
}

void TMainForm::RefreshPorts() {
    std::vector<std::string> ports;
    serial::ListSerialPorts(services_.Registry, ports);
    cbPort.SetItems(std::move(ports));
    cbPort.SetItemIndex(0);
    Application().ShowMessage(kPortsRefreshedMessage);
}

void TMainForm::cbPortChange() {
    FocusControl(ButtonConect);
}

void TMainForm::cbBaudRateChange() {
    const int index = cbBaudRate.ItemIndex();
    // An index of -1 (no item chosen) leaves the port's rate as it is.
    if (index >= 0) BComPort1.SetBaudRate(static_cast<serial::TBaudRate>(index));
}

void TMainForm::PNGButton6Click() {
    Application().MessageBeep(platform::kMbIconAsterisk);
    if (ShowAboutWindow) ShowAboutWindow();
}

void TMainForm::Label1Click() {
    // Opens the Device Manager console through the shell with the open verb.
    Application().OpenWithShell(this, "open", kDeviceManager, platform::kSwShowNormal);
}

void TMainForm::sButton2Click() {
    Application().MessageBeep(platform::kMbIconAsterisk);
    // An empty verb leaves it to the shell's default action for the address.
    Application().OpenWithShell(this, "", kMakerWebAddress, platform::kSwShow);
}

void TMainForm::sButton3Click() {
    // Gives the same beep and About window as PNGButton6.
    PNGButton6Click();
}

void TMainForm::sComboBoxSkinNameChange() {
    // A name of no skin makes the manager fall back to its internal skin.
    SkinName = sComboBoxSkinName.Text();
}

void TMainForm::FormResize() {
    Repaint();
    Application().ProcessMessages();
}

void TMainForm::FormActivate() {
    // Activation repaints the same way as a resize.
    FormResize();
}

}  // namespace app
