// mtr508-flash identify | write | reset: a device command on the chosen port, run on the core with
// the console as its observer; with --wait or in a station's worker, the port's loop
// (StationPort.cpp).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>

#include "platform/AppendFile.h"
#include "platform/Clock.h"
#include "platform/CommApi.h"
#include "platform/ConsoleStream.h"
#include "platform/FineTimer.h"
#include "platform/SerialCommRegistry.h"
#include "protocol/CancelAndReset.h"
#include "protocol/Description.h"
#include "protocol/Exchanges.h"
#include "protocol/IdentifyDevice.h"
#include "protocol/WriteFirmware.h"
#include "protocol/WriteVerdict.h"
#include "serial/ListSerialPorts.h"
#include "serial/TBComPort.h"
#include "tools/mtr508-flash/CommandLine.h"
#include "tools/mtr508-flash/ConsoleObserver.h"
#include "tools/mtr508-flash/DeviceAttempt.h"
#include "tools/mtr508-flash/DeviceReport.h"
#include "tools/mtr508-flash/Diagnostics.h"
#include "tools/mtr508-flash/IdentifyJson.h"
#include "tools/mtr508-flash/Interrupts.h"
#include "tools/mtr508-flash/LenientPortList.h"
#include "tools/mtr508-flash/MessageRouting.h"
#include "tools/mtr508-flash/PortChoice.h"
#include "tools/mtr508-flash/RunFirmware.h"
#include "tools/mtr508-flash/SlotNews.h"
#include "tools/mtr508-flash/StationPort.h"
#include "tools/mtr508-flash/WorkerBeat.h"
#include "tools/mtr508-flash/WriteProgress.h"

namespace flash {
namespace {

using SteadyClock = std::chrono::steady_clock;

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

// What the command's messages leave unsaid about the device after the command.
void ReportDeviceState(CommandName command, protocol::Outcome outcome, const protocol::CommandResult& result,
                       protocol::WritePhase phase, const std::string& port, ConsoleObserver& observer) {
    using protocol::Outcome;
    // Said, and kept as the tag that may decide the attempt's record.
    const auto say = [&](Severity severity, const char* tag, const std::string& text) {
        Diagnose(severity, tag, text);
        observer.Noted(severity, tag, text);
    };
    if (outcome == Outcome::SystemError && phase == protocol::WritePhase::Partial) {
        say(Severity::Warning, "partial-write",
            "The write stopped after the device's flash was erased: the device holds part of the firmware and "
            "must be written again.");
    } else if (outcome == Outcome::SystemError && phase == protocol::WritePhase::Complete) {
        say(Severity::Warning, "reset-lost",
            "Every page was written and acknowledged: the firmware is in the device. The port was lost during "
            "the final reset: switch the device off and on to start it.");
    } else if (outcome == Outcome::Done && result.ResetUnanswered) {
        say(Severity::Warning, "reset-unanswered",
            "Every page was written and acknowledged: the firmware is in the device. The device did not answer "
            "the final reset: switch it off and on to start it.");
    } else if (outcome == Outcome::Stopped && command == CommandName::Identify) {
        say(Severity::Warning, "cancelled", "The identification was stopped: the device was not touched.");
    } else if (outcome == Outcome::Stopped && command == CommandName::Reset) {
        say(Severity::Warning, "cancelled",
            "The reset was stopped: the device may not have been reset; switch it off and on to start it.");
    } else if (outcome == Outcome::Stopped && phase == protocol::WritePhase::Partial) {
        // As the window's cancel: the device holds part of the firmware and must be written again.
        protocol::ReportCancel(observer);
    } else if (outcome == Outcome::Stopped && phase == protocol::WritePhase::Complete) {
        say(Severity::Warning, "cancelled",
            "The write was stopped during the final reset, after every page was written and acknowledged: the "
            "firmware is in the device, but the device may not have been reset: switch it off and on to start it.");
    } else if (outcome == Outcome::Stopped) {
        say(Severity::Warning, "cancelled",
            "The write was stopped before anything was erased: the device was not touched.");
    } else if (outcome == Outcome::ResetUnanswered) {
        say(Severity::Error, "no-answer", "Nothing answered the reset on " + port + ".");
    }
}

// The attempt's log or record could not be kept (said): its code as AccountLost makes it, and the
// loss as what decided it when the code changed.
void LoseAccount(Attempt& attempt, const char* tag, const std::string& text) {
    const int code = AccountLost(attempt.code, attempt.record.Phase);
    if (code == attempt.code) return;
    attempt.code = attempt.record.ExitCode = code;
    attempt.tag = tag;
    attempt.reason = text;
}

// How far the write's pages are, in per cent of the device's blocks.
int WrittenPercent(const CommandView& view) {
    const long long blocks = static_cast<long long>(view.Device.PageCount) * view.Device.BlocksPerPage;
    if (blocks <= 0) return 0;
    const long long page = std::clamp<long long>(view.Bars.Value, 0, view.Device.PageCount);
    const long long done = std::min(blocks, page * view.Device.BlocksPerPage + std::max(view.Bars.Block, 0));
    return static_cast<int>(100 * done / blocks);
}

// A write that went over the version gate because of --force.
bool OverTheGate(const Invocation& invocation, const WriteRecord& record, const std::string& version) {
    if (!invocation.Force || !record.Started) return false;
    try {
        const auto verdict = protocol::CheckVersion(record.Description, version);
        return verdict == protocol::VersionVerdict::Same || verdict == protocol::VersionVerdict::Newer;
    } catch (const std::exception&) {
        return false;
    }
}

// The port list as the window's start-up makes it, and the run's firmware (RunFirmware.h). The
// exit code when the firmware was refused or an error came (both said).
std::optional<int> MakeFirmware(const Invocation& invocation, ConsoleObserver& observer, std::vector<std::string>& ports,
                                const Firmware*& firmware) {
    try {
        LenientPortList portList(platform::SystemSerialCommRegistry());
        serial::ListSerialPorts(portList, ports);
    } catch (const std::exception& error) {
        observer.Error(error);
        return ExitCodeOfFirmwareError(observer.LastError());
    }
    return RunFirmware(invocation, observer, firmware);
}

// identify: what it found, with the verdict of the write on the device identified, as one JSON
// object (--json) or as labelled lines. Nothing when an error of the system ended the
// identification (said on stderr).
void PrintLook(const protocol::Session& session, protocol::Outcome outcome, const std::string& port, bool json) {
    using protocol::Outcome;
    std::optional<std::string> tag;
    switch (outcome) {
        case Outcome::DeviceNotFound: tag = TagOf(protocol::MessageId::NotFound); break;
        case Outcome::LoaderRefused:
        case Outcome::Identified:
            try {
                if (const auto refusal = protocol::WriteRefusal(session)) tag = TagOf(*refusal);
            } catch (const std::exception& error) {
                // A version that is no number: the write would end with this error.
                tag = RouteError(error, port).tag;
            }
            break;
        default: return;
    }
    if (json) {
        PrintLine(stdout, IdentifyJson(port, outcome, session.Result, tag));
    } else {
        PrintResult(IdentifyText(port, outcome, session.Result, tag));
    }
}

}  // namespace

Attempt RunAttempt(const Invocation& invocation, const std::string& port, std::ofstream* log) {
    const bool write = invocation.Command == CommandName::Write;
    const bool dryRun = write && invocation.DryRun;
    const bool json = invocation.Command == CommandName::Identify && invocation.Json;
    Beat(WorkerPhase::Writing);
    Attempt attempt;
    attempt.record.Port = port;
    attempt.started = UtcNow();

    ConsoleObserver observer;
    observer.Port = port;
    // -q: the summary alone on stdout; a reset is said once it is answered.
    // --json: the object alone on stdout.
    observer.HoldResults = (write && invocation.Quiet) || invocation.Command == CommandName::Reset || json;
    std::vector<std::string> ports;
    const Firmware* made = nullptr;
    if (const auto refused = MakeFirmware(invocation, observer, ports, made)) {
        attempt.record.ExitCode = attempt.code = *refused;
        attempt.tag = observer.DecidingTag();
        attempt.reason = observer.DecidingText();
        return attempt;
    }
    const Firmware& firmware = *made;
    attempt.firmware = firmware.Identity;

    serial::TBComPort comPort(platform::SystemCommApi());
    protocol::SetCommandTimeouts(comPort);
    comPort.ExceptionHandler = [&](const std::exception& error) { observer.Error(error); };
    const protocol::PortLine line{comPort, ChoosePort(ports, port), RateIndex(invocation.Baud),
                                  platform::RealClock()};
    // The port lost after every page was acknowledged: the reset-lost warning says it.
    observer.Unprinted = [&](const std::exception&) {
        return write && observer.View().Phase == protocol::WritePhase::Complete;
    };

    const bool quiet = write && invocation.Quiet;
    std::unique_ptr<WriteProgress> progress;
    if (write && invocation.Worker) {
        if (invocation.Progress == ProgressMode::Always) {
            progress = std::make_unique<WriteProgress>(observer.View(), stderr, "progress: ", invocation.ProgressWidth,
                                                       std::chrono::milliseconds(invocation.ProgressEvery));
        }
    } else {
        const bool terminal = platform::StandardErrorIsTerminal();
        if (write && !quiet && !dryRun &&
            (invocation.Progress == ProgressMode::Always || (invocation.Progress == ProgressMode::Auto && terminal))) {
            progress = std::make_unique<WriteProgress>(observer.View(), stderr, terminal, platform::StandardErrorColumns());
            SetBeforePrint([](void* line) { static_cast<WriteProgress*>(line)->Clear(); }, progress.get());
        }
    }
    if (progress) observer.OnBlock = [&](int block) { progress->BlockMoved(block); };
    observer.TraceFrames = write && invocation.Verbose;
    observer.PrintStatus = !quiet && !json;
    observer.StartFrom(firmware.Status);
    const auto start = SteadyClock::now();

    // Ctrl+C (SIGTERM, SIGHUP, a station's request) ends the command wherever it is, within a
    // slice of its waits (protocol/StopRequest.h); the window's own cancel is never set here.
    bool stopSeen = false;
    bool cancelled = false;
    const std::function<bool()> stopRequested = [&] {
        if (Interrupted()) stopSeen = attempt.interrupted = true;
        return stopSeen;
    };
    observer.OnPump = [&] {
        const CommandView& view = observer.View();
        if (progress) progress->Update();
        if (view.PagesRun) SayPercent(WrittenPercent(view));
        Beat(view.Phase == protocol::WritePhase::Untouched ? WorkerPhase::Writing : WorkerPhase::Erased);
    };

    const protocol::FirmwareImage image{firmware.Image, firmware.End, invocation.Hex.value_or("")};
    const protocol::CommandOptions options{
        .Policy = write && invocation.Fast ? protocol::ExchangePolicy::Fast : protocol::ExchangePolicy::Specified,
        .ForceVersion = invocation.Force,
        .TargetVersion = firmware.Identity.Version,
        .StrictVersion = true,
        .StallTimeoutMs = static_cast<std::uint32_t>(std::min(std::ceil(invocation.StallTimeout * 1000), 4e9))};
    protocol::Session session(line, observer, {cancelled, stopRequested}, options, &image);
    protocol::Outcome outcome = protocol::Outcome::SystemError;
    try {
        platform::FineTimer fine;
        switch (invocation.Command) {
            case CommandName::Identify: outcome = protocol::IdentifyCommand(session).Outcome; break;
            case CommandName::Write:
                outcome = (dryRun ? protocol::DryRunWrite(session) : protocol::WriteFirmware(session)).Outcome;
                break;
            default: outcome = protocol::ResetDevice(session).Outcome; break;
        }
    } catch (const std::exception& error) {
        observer.Error(error);
    }
    observer.OnPump = nullptr;
    if (progress) progress->Clear();
    if (write && invocation.Worker && invocation.Progress == ProgressMode::Always) {
        std::fputs("progress: \n", stderr);
        std::fflush(stderr);
    }
    SetBeforePrint(nullptr, nullptr);

    if (invocation.Command == CommandName::Reset && outcome == protocol::Outcome::Reset) observer.PrintHeldResults();
    const protocol::CommandResult& result = session.Result;
    const protocol::WritePhase phase = write ? result.Phase : protocol::WritePhase::Untouched;
    ReportDeviceState(invocation.Command, outcome, result, phase, port, observer);
    attempt.code = ExitCodeOf(outcome, phase, observer.LastError());
    if (attempt.code != kExitDone) {
        attempt.tag = observer.DecidingTag();
        attempt.reason = observer.DecidingText();
    }
    const auto now = SteadyClock::now();
    const auto seconds = [](SteadyClock::duration d) { return std::chrono::duration<double>(d).count(); };
    attempt.record = RecordOf(port, attempt.code, result, firmware.Image, seconds(now - start),
                              result.WriteStarted ? seconds(now - observer.View().WriteBegan) : 0);
    attempt.forced = OverTheGate(invocation, attempt.record, firmware.Identity.Version);
    if (attempt.forced) {
        Diagnose(Severity::Note, "forced",
                 "The device held version " + TrimmedLines(attempt.record.Description, " ") +
                     "; it was written over (--force).");
    }
    attempt.status = TrimmedLines(observer.View().Status, " ");
    attempt.shown = observer.ShownTexts();
    // The log and the record are kept before anything is printed, so that the summary gives the
    // code the command ends with.
    if (log) {
        try {
            WriteLog(*log, *invocation.Log, observer.View().Log);
        } catch (const std::exception& error) {
            Diagnose(Severity::Error, "file", error.what());
            LoseAccount(attempt, "file", error.what());
        }
    }
    if (write) {
        if (const auto lost = Report(invocation, attempt)) LoseAccount(attempt, "report", *lost);
    }
    if (invocation.Command == CommandName::Identify) PrintLook(session, outcome, port, json);
    if (dryRun && outcome == protocol::Outcome::WouldWrite) {
        PrintResult("dry run:      every check passed: the device would be written (nothing erased)");
    }
    if (write) PrintWriteSummary(attempt.record, attempt.tag);
    return attempt;
}

std::optional<std::string> Report(const Invocation& invocation, const Attempt& attempt) {
    if (!invocation.Report) return std::nullopt;
    DeviceReport report;
    report.TimeUtc = UtcNow();
    report.Host = platform::HostName();
    report.FirmwareSource = FirmwareSourceOf(invocation.Hex);
    report.Firmware = attempt.firmware;
    report.Forced = attempt.forced;
    report.Status = attempt.status;
    report.Messages = attempt.shown;
    report.Record = attempt.record;
    report.Attempt = NewAttemptId();
    report.StartedUtc = attempt.started;
    report.Slot = SlotLabel(invocation, 0);
    report.Fast = invocation.Fast;
    report.Tag = attempt.tag;
    return AppendReport(*invocation.Report, report);
}

int DeviceCommand(const Invocation& invocation) {
    const bool write = invocation.Command == CommandName::Write;
    // A stop ends every device command as soon as it is seen, with its warning, its record and
    // exit 130; a second one changes nothing.
    CatchInterrupt();
    // A firmware that is not the one expected touches no device, in a station before any worker;
    // nor does a worker's firmware other than the one its station read.
    if (write) {
        if (const auto refused = CheckHandedOverFirmware(invocation)) return *refused;
        if (const auto refused = CheckFirmwareLock(invocation)) return *refused;
    }
    // One path for a board: a single port's too runs as a station with its worker.
    if (write && (invocation.Ports.size() > 1 || invocation.Board) && !invocation.Worker) {
        return StationCommand(invocation);
    }
    const std::string& port = invocation.Ports.front();
    if (invocation.Worker) {
        EnableBeats();
        EnableSlotNews();
    }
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
    // A worker stops its write on the station's word too.
    if (write && invocation.Worker) CatchStationStop();
    if (write && (invocation.Wait || invocation.Worker)) return PortLoop(invocation, port);

    return RunAttempt(invocation, port, invocation.Log ? &log : nullptr).code;
}

}  // namespace flash
