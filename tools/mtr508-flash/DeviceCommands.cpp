// mtr508-flash identify | write | reset: the window's device commands on the chosen port; and a
// port's loop in a station (--wait): wait for a device, write it, wait until it is gone, again.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>

#include "app/MainForm.h"
#include "platform/AppendFile.h"
#include "platform/Clock.h"
#include "platform/CommApi.h"
#include "platform/ConsoleStream.h"
#include "platform/SerialCommRegistry.h"
#include "protocol/Description.h"
#include "protocol/DeviceProbe.h"
#include "protocol/WriteFirmware.h"
#include "tools/mtr508-flash/CommandLine.h"
#include "tools/mtr508-flash/ConsoleApplication.h"
#include "tools/mtr508-flash/DeviceReport.h"
#include "tools/mtr508-flash/Diagnostics.h"
#include "tools/mtr508-flash/LenientPortList.h"
#include "tools/mtr508-flash/PortChoice.h"
#include "tools/mtr508-flash/StationTally.h"
#include "tools/mtr508-flash/WorkerBeat.h"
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
    } else if (outcome == Outcome::Stopped) {
        Diagnose(Severity::Warning, "cancelled",
                 "The write was stopped before anything was erased: the device was not touched.");
    } else if (outcome == Outcome::ResetUnanswered) {
        Diagnose(Severity::Error, "no-answer", "Nothing answered the reset on " + port + ".");
    }
}

// What one device command did.
struct Attempt {
    int code = kExitDone;
    bool interrupted = false;  // Ctrl+C, SIGTERM or SIGHUP came during it
    bool forced = false;       // written over the same or a newer version
    WriteRecord record;
    std::string status;
    std::vector<std::string> shown;
};

// A write that went over the version gate because of --force.
bool OverTheGate(const Invocation& invocation, const WriteRecord& record) {
    if (!invocation.Force || !record.Started) return false;
    try {
        const auto verdict = protocol::CheckVersion(record.Description);
        return verdict == protocol::VersionVerdict::Same || verdict == protocol::VersionVerdict::Newer;
    } catch (const std::exception&) {
        return false;
    }
}

// The device command on the port, with a window of its own: start-up as the window does it,
// the HEX file, then the command. log, when given, receives the description and the frames.
Attempt RunAttempt(const Invocation& invocation, const std::string& port, std::ofstream* log) {
    const bool write = invocation.Command == CommandName::Write;
    Beat(WorkerPhase::Writing);
    Attempt attempt;
    attempt.record.Port = port;
    const auto early = [&](int code) {
        attempt.record.ExitCode = attempt.code = code;
        return attempt;
    };

    ConsoleApplication application;
    application.Port = port;
    // -q: the summary alone on stdout; a reset is said once it is answered.
    application.HoldResults = (write && invocation.Quiet) || invocation.Command == CommandName::Reset;
    LenientPortList portList(platform::SystemSerialCommRegistry());
    app::TMainForm form({application, platform::RealClock(), platform::SystemCommApi(), portList});
    form.ForceVersion = invocation.Force;
    // The port lost after every page was acknowledged: the reset-lost warning says it.
    application.Unprinted = [&](const std::exception&) {
        return write && form.WritePhase == protocol::WritePhase::Complete;
    };

    // Start-up as the window does it: port list, default port and rate, the built-in firmware.
    application.Run([&] { form.FormCreate(); });
    if (application.LastError() != ErrorKind::None) return early(ExitCodeOfFirmwareError(application.LastError()));
    if (form.LabelNameOfHex.Caption() != app::kStatusReady) return early(kExitRefused);

    if (invocation.Hex) {
        application.QueueOpenDialogAnswer(*invocation.Hex);
        application.Run([&] { form.ButtonOpenHexClick(); });
        if (form.LastOutcome() != protocol::Outcome::Opened) {
            return early(form.LastOutcome() == protocol::Outcome::SystemError
                             ? ExitCodeOfFirmwareError(application.LastError())
                             : kExitRefused);
        }
    }
    ChoosePort(form, port);
    ChooseRate(form, invocation.Baud);

    const bool quiet = write && invocation.Quiet;
    std::unique_ptr<WriteProgress> progress;
    if (write && invocation.Worker) {
        if (invocation.Progress == ProgressMode::Always) {
            progress = std::make_unique<WriteProgress>(form, stderr, "progress: ", invocation.ProgressWidth,
                                                       std::chrono::milliseconds(invocation.ProgressEvery));
        }
    } else {
        const bool terminal = platform::StandardErrorIsTerminal();
        if (write && !quiet &&
            (invocation.Progress == ProgressMode::Always || (invocation.Progress == ProgressMode::Auto && terminal))) {
            progress = std::make_unique<WriteProgress>(form, stderr, terminal, platform::StandardErrorColumns());
            SetBeforePrint([](void* line) { static_cast<WriteProgress*>(line)->Clear(); }, progress.get());
        }
    }
    std::unique_ptr<FrameTrace> trace;
    if (write && invocation.Verbose) trace = std::make_unique<FrameTrace>(form.MemoAbout);
    CommandWatch watch(form, !quiet);

    // Ctrl+C (SIGTERM, SIGHUP) before the first erase stops the write there, the device
    // untouched; once the write's pages run it acts as Ctrl+Del, as soon as a cancel can take
    // effect (the page gauge above 0).
    bool stopSeen = false;
    bool cancelPressed = false;
    const auto stopRequested = [&] {
        if (Interrupted()) stopSeen = attempt.interrupted = true;
        return stopSeen;
    };
    if (write) form.StopRequested = stopRequested;
    application.OnPump = [&] {
        if (stopRequested() && !cancelPressed && form.LabelNameOfHex.Caption() == protocol::kStatusWriting &&
            form.ProgressbarReadWrite.Progress() > 0) {
            form.FormKeyDown(toolkit::kVkDelete, toolkit::kCtrl);
            cancelPressed = form.CancelRequested;
        }
        if (progress) progress->Update();
        Beat(form.WritePhase == protocol::WritePhase::Untouched ? WorkerPhase::Writing : WorkerPhase::Erased);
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
    form.StopRequested = nullptr;
    if (progress) progress->Clear();
    if (write && invocation.Worker && invocation.Progress == ProgressMode::Always) {
        std::fputs("progress: \n", stderr);
        std::fflush(stderr);
    }
    SetBeforePrint(nullptr, nullptr);

    if (invocation.Command == CommandName::Reset && form.LastOutcome() == protocol::Outcome::Reset) {
        application.PrintHeldResults();
    }
    const protocol::WritePhase phase = write ? form.WritePhase : protocol::WritePhase::Untouched;
    ReportDeviceState(form.LastOutcome(), phase, port);
    attempt.code = ExitCodeOf(form.LastOutcome(), phase, application.LastError());
    attempt.record = watch.Finish(port, attempt.code);
    attempt.forced = OverTheGate(invocation, attempt.record);
    if (attempt.forced) {
        Diagnose(Severity::Note, "forced",
                 "The device held version " + TrimmedLines(attempt.record.Description, " ") +
                     "; it was written over (--force).");
    }
    if (write) PrintWriteSummary(attempt.record);
    attempt.status = TrimmedLines(form.LabelNameOfHex.Caption(), " ");
    attempt.shown = application.Shown();
    if (log) {
        try {
            WriteLog(*log, *invocation.Log, form.MemoAbout.Text());
        } catch (const std::exception& error) {
            // The device is as the code says; the log's loss is reported beside it.
            Diagnose(Severity::Error, "file", error.what());
        }
    }
    return attempt;
}

// Appends the attempt to the report file; false (and said) when it cannot.
bool Report(const Invocation& invocation, const Attempt& attempt) {
    if (!invocation.Report) return true;
    DeviceReport report;
    report.TimeUtc = UtcNow();
    report.Host = platform::HostName();
    report.FirmwareSource = FirmwareSourceOf(invocation.Hex);
    report.Forced = attempt.forced;
    report.Status = attempt.status;
    report.Messages = attempt.shown;
    report.Record = attempt.record;
    return AppendReport(*invocation.Report, report);
}

// A station's word about its port: a result line, and the port's line of a worker's progress.
void Say(const Invocation& invocation, const std::string& text) {
    if (!invocation.Quiet) PrintResult(text);
    if (invocation.Worker && invocation.Progress == ProgressMode::Always) {
        std::fprintf(stderr, "progress: %s\n", text.c_str());
        std::fflush(stderr);
    }
}

// One port of a station: wait for a device, write it, wait until it is gone; until --count
// devices are done or a stop. Without --wait (a worker of several ports): one write.
int PortLoop(const Invocation& invocation, const std::string& port) {
    PortTally tally;
    tally.Port = port;
    bool stopping = false;
    const auto stop = [&] {
        Beat(WorkerPhase::Waiting);
        if (Interrupted()) stopping = true;
        return stopping;
    };
    Beat(WorkerPhase::Waiting);
    // The probes run on a window of their own, which only lends its port and clock.
    ConsoleApplication probeApplication;
    probeApplication.Port = port;
    app::TMainForm probe({probeApplication, platform::RealClock(), platform::SystemCommApi(),
                          platform::SystemSerialCommRegistry()});
    ChoosePort(probe, port);
    ChooseRate(probe, invocation.Baud);

    for (int done = 0; invocation.Count == 0 || done < invocation.Count;) {
        if (invocation.Wait) {
            Say(invocation, "waiting for a device");
            if (!protocol::WaitForDevice(probe.Line(), stop)) break;
        }
        const Attempt attempt = RunAttempt(invocation, port, nullptr);
        tally.Add(attempt.code, attempt.record.Seconds);
        if (!Report(invocation, attempt)) tally.ExitCode = MostSerious(tally.ExitCode, kExitSystem);
        // Recorded: the station learns the port's figures so far, and that no device is touched.
        if (invocation.Worker) PrintResult(TallyLine(tally));
        Beat(WorkerPhase::Waiting);
        ++done;
        if (!invocation.Wait || attempt.interrupted || stop() || done == invocation.Count) break;
        Say(invocation, "waiting for the device to be taken away");
        if (!protocol::WaitUntilGone(probe.Line(), stop)) break;
    }
    if (invocation.Worker) {
        PrintResult(TallyLine(tally));
    } else {
        PrintStationSummary({tally});
    }
    return tally.ExitCode;
}

}  // namespace

int DeviceCommand(const Invocation& invocation) {
    const bool write = invocation.Command == CommandName::Write;
    if (write && invocation.Ports.size() > 1 && !invocation.Worker) return StationCommand(invocation);
    const std::string& port = invocation.Ports.front();
    if (invocation.Worker) EnableBeats();
    std::ofstream log;
    if (invocation.Log) {
        try {
            log = CreateLog(*invocation.Log);
        } catch (const std::exception& error) {
            Diagnose(Severity::Error, "file", error.what());
            return kExitSystem;
        }
    }
    if (invocation.Report) {
        try {
            platform::AppendToFile(*invocation.Report, "");
        } catch (const std::exception& error) {
            Diagnose(Severity::Error, "report", error.what());
            return kExitSystem;
        }
    }
    if (const std::string refusal = NotASerialPort(port); !refusal.empty()) {
        Diagnose(Severity::Error, "port-not-serial", refusal);
        return kExitSystem;
    }
    // A worker stops its write once, on the station's word, and records it whatever comes after.
    if (write) CatchInterrupt(!invocation.Worker);
    if (write && (invocation.Wait || invocation.Worker)) return PortLoop(invocation, port);

    const Attempt attempt = RunAttempt(invocation, port, invocation.Log ? &log : nullptr);
    if (write && !Report(invocation, attempt)) return MostSerious(attempt.code, kExitSystem);
    return attempt.code;
}

}  // namespace flash
