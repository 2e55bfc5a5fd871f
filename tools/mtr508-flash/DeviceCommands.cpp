// mtr508-flash identify | write | reset: the window's device commands on the chosen port.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>

#include "app/MainForm.h"
#include "platform/Clock.h"
#include "platform/CommApi.h"
#include "platform/ConsoleStream.h"
#include "platform/SerialCommRegistry.h"
#include "protocol/WriteFirmware.h"
#include "tools/mtr508-flash/CommandLine.h"
#include "tools/mtr508-flash/ConsoleApplication.h"
#include "tools/mtr508-flash/Diagnostics.h"
#include "tools/mtr508-flash/LenientPortList.h"
#include "tools/mtr508-flash/PortChoice.h"
#include "tools/mtr508-flash/WriteProgress.h"
#include "tools/mtr508-flash/WriteRecord.h"

namespace flash {
namespace {

// Prints each new line of the write log (a frame sent) on stderr.
class FrameTrace : private toolkit::ControlPeer {
public:
    explicit FrameTrace(toolkit::Memo& log) : log_(log), printed_(log.Text().size()) { log_.SetPeer(this); }
    ~FrameTrace() override { log_.SetPeer(nullptr); }
    FrameTrace(const FrameTrace&) = delete;
    FrameTrace& operator=(const FrameTrace&) = delete;

private:
    void Changed(toolkit::Control&) override {
        const std::string& text = log_.Text();
        if (text.size() < printed_) printed_ = 0;  // cleared for a new description
        const std::size_t lineEnd = text.rfind('\n');
        if (lineEnd == std::string::npos || lineEnd + 1 <= printed_) return;
        for (const std::string& line : SplitLines(text.substr(printed_, lineEnd + 1 - printed_))) {
            Diagnose(Severity::Note, "frame", line);
        }
        printed_ = lineEnd + 1;
    }
    static std::vector<std::string> SplitLines(const std::string& text) {
        std::vector<std::string> lines;
        std::size_t start = 0;
        for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
            std::string line = text.substr(start, end - start);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (!line.empty()) lines.push_back(line);
        }
        return lines;
    }

    toolkit::Memo& log_;
    std::size_t printed_;
};

// The log file, created before the device is touched so that a path that cannot be written
// fails the command before it starts, not after a complete write.
std::ofstream CreateLog(const std::string& path) {
    std::ofstream out(std::filesystem::path(std::u8string(path.begin(), path.end())), std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("Cannot create file \"" + path + "\".");
    return out;
}

void WriteLog(std::ofstream& out, const std::string& path, const std::string& text) {
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    if (!out) throw std::runtime_error("Cannot write file \"" + path + "\".");
}

// What the window's messages leave unsaid about the device after the command.
void ReportDeviceState(protocol::Outcome outcome, protocol::WritePhase phase, const std::string& port) {
    using protocol::Outcome;
    if (outcome == Outcome::SystemError && phase == protocol::WritePhase::Partial) {
        Diagnose(Severity::Warning, "partial-write",
                 "The write stopped after the device's flash was erased: the device holds part of the firmware and "
                 "must be written again.");
    } else if (outcome == Outcome::SystemError && phase == protocol::WritePhase::Complete) {
        Diagnose(Severity::Warning, "reset-lost",
                 "Every page was written and acknowledged: the firmware is in the device. The port was lost during "
                 "the final reset: switch the device off and on to start it.");
    } else if (outcome == Outcome::ResetUnanswered) {
        Diagnose(Severity::Error, "no-answer", "Nothing answered the reset on " + port + ".");
    }
}

}  // namespace

int DeviceCommand(const Invocation& invocation) {
    const std::string& port = invocation.Ports.front();
    const bool write = invocation.Command == CommandName::Write;
    std::ofstream log;
    if (invocation.Log) {
        try {
            log = CreateLog(*invocation.Log);
        } catch (const std::exception& error) {
            Diagnose(Severity::Error, "file", error.what());
            return kExitSystem;
        }
    }
    if (const std::string refusal = NotASerialPort(port); !refusal.empty()) {
        Diagnose(Severity::Error, "port-not-serial", refusal);
        return kExitSystem;
    }

    ConsoleApplication application;
    application.Port = port;
    LenientPortList portList(platform::SystemSerialCommRegistry());
    app::TMainForm form({application, platform::RealClock(), platform::SystemCommApi(), portList});

    // Start-up as the window does it: port list, default port and rate, the built-in firmware.
    application.Run([&] { form.FormCreate(); });
    if (application.LastError() != ErrorKind::None) return ExitCodeOfFirmwareError(application.LastError());
    if (form.LabelNameOfHex.Caption() != app::kStatusReady) return kExitRefused;

    if (invocation.Hex) {
        application.QueueOpenDialogAnswer(*invocation.Hex);
        application.Run([&] { form.ButtonOpenHexClick(); });
        if (form.LastOutcome() != protocol::Outcome::Opened) {
            return form.LastOutcome() == protocol::Outcome::SystemError
                       ? ExitCodeOfFirmwareError(application.LastError())
                       : kExitRefused;
        }
    }
    ChoosePort(form, port);
    ChooseRate(form, invocation.Baud);

    const bool quiet = write && invocation.Quiet;
    std::unique_ptr<WriteProgress> progress;
    const bool terminal = platform::StandardErrorIsTerminal();
    if (write && !quiet &&
        (invocation.Progress == ProgressMode::Always || (invocation.Progress == ProgressMode::Auto && terminal))) {
        progress = std::make_unique<WriteProgress>(form, stderr, terminal, platform::StandardErrorColumns());
        SetBeforePrint([](void* line) { static_cast<WriteProgress*>(line)->Clear(); }, progress.get());
    }
    std::unique_ptr<FrameTrace> trace;
    if (write && invocation.Verbose) trace = std::make_unique<FrameTrace>(form.MemoAbout);
    CommandWatch watch(form, !quiet);

    // Ctrl+C acts as Ctrl+Del once the write's pages run and a cancel can take effect; one
    // pressed earlier waits for that moment.
    bool cancelPending = false;
    if (write) CatchInterrupt();
    application.OnPump = [&] {
        if (Interrupted()) cancelPending = true;
        if (cancelPending && form.LabelNameOfHex.Caption() == protocol::kStatusWriting &&
            form.ProgressbarReadWrite.Progress() > 0) {
            form.FormKeyDown(toolkit::kVkDelete, toolkit::kCtrl);
            cancelPending = !form.CancelRequested;
        }
        if (progress) progress->Update();
    };

    application.Run([&] {
        switch (invocation.Command) {
            case CommandName::Identify:
                form.ButtonConectClick();
                break;
            case CommandName::Write:
                if (invocation.Fast) {
                    form.FastWriteClick();
                } else {
                    form.ButtonWriteClick();
                }
                break;
            default:
                form.FormKeyDown(toolkit::kVkL, toolkit::kCtrl);
                break;
        }
    });
    application.OnPump = nullptr;
    if (progress) progress->Clear();
    SetBeforePrint(nullptr, nullptr);

    const protocol::WritePhase phase = write ? form.WritePhase : protocol::WritePhase::Untouched;
    ReportDeviceState(form.LastOutcome(), phase, port);
    const int code = ExitCodeOf(form.LastOutcome(), phase, application.LastError());
    if (write) PrintWriteSummary(watch.Finish(port, code));
    if (invocation.Log) {
        try {
            WriteLog(log, *invocation.Log, form.MemoAbout.Text());
        } catch (const std::exception& error) {
            // The device is as the code says; the log's loss is reported beside it.
            Diagnose(Severity::Error, "file", error.what());
        }
    }
    return code;
}

}  // namespace flash
