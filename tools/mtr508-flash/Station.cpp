// mtr508-flash write -p A -p B ...: a station that writes several ports at once. Each port is
// written by a worker, a copy of this program that runs the one-port command (and its loop, with
// --wait) on its own window; nothing is shared between them but the report file, to which each
// appends whole records. The station prefixes every line of a worker with its slot's label (-p
// LABEL=PORT) or else its port, draws the ports' progress, passes a stop on, and ends with the
// summary and the most serious exit code.
// A worker that dies, or hangs and is ended, is a failed port that the station records itself.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/ConsoleStream.h"
#include "platform/WorkerProcesses.h"
#include "tools/mtr508-flash/BoardService.h"
#include "tools/mtr508-flash/CommandLine.h"
#include "platform/AppendFile.h"
#include "tools/mtr508-flash/Interrupts.h"
#include "tools/mtr508-flash/DeviceReport.h"
#include "tools/mtr508-flash/Diagnostics.h"
#include "tools/mtr508-flash/ExitCodes.h"
#include "tools/mtr508-flash/RunFirmware.h"
#include "tools/mtr508-flash/SlotNews.h"
#include "tools/mtr508-flash/StationDisplay.h"
#include "tools/mtr508-flash/StationTally.h"
#include "tools/mtr508-flash/WorkerBeat.h"

namespace flash {
namespace {

constexpr const char* kProgressStart = "progress: ";

using SteadyClock = std::chrono::steady_clock;

// How long a worker may say nothing before it counts as hung and is ended. A working worker beats
// every kBeatEvery from its write's pumps and between its probes; the longest stretch without a
// pump is the identification (five wake-ups, five identify tries, the description's second: about
// 3 s), while one step of a write, even after 400 failed attempts, stays under a second (its
// delay grows by 1 ms a failure; the window's read and write time-outs are 1 ms plus 1 ms a
// character). 20 s leaves room for a loaded machine. MTR508_WORKER_SILENCE_MS shortens it for
// tests.
std::chrono::milliseconds WorkerSilenceLimit() {
    if (const char* text = std::getenv("MTR508_WORKER_SILENCE_MS")) {
        const long value = std::strtol(text, nullptr, 10);
        if (value > 0) return std::chrono::milliseconds(value);
    }
    return std::chrono::seconds(20);
}

// What the station knows of a worker besides its output.
struct WorkerWatch {
    WorkerPhase phase = WorkerPhase::Waiting;
    SteadyClock::time_point heard = SteadyClock::now();      // its last line
    SteadyClock::time_point attemptStart = SteadyClock::now();  // when its phase left Waiting
    std::chrono::system_clock::time_point attemptStartUtc = std::chrono::system_clock::now();
    bool hung = false;                                        // ended by the station for its silence
};

// Why a worker that ended without its summary failed its port, and what its device holds.
std::string WorkerFailure(const std::string& port, const WorkerWatch& watch, int exitCode, int signal,
                          std::chrono::milliseconds limit) {
    std::string text = "The worker of " + port;
    if (watch.hung) {
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.1f", static_cast<double>(limit.count()) / 1000);
        text += " said nothing for " + std::string(seconds) + " s and was ended";
    } else if (signal != 0) {
        text += " was ended by signal " + std::to_string(signal);
    } else {
        text += " ended without its summary (exit " + std::to_string(exitCode) + ")";
    }
    switch (watch.phase) {
        case WorkerPhase::Erased:
            return text + " after its write's first erase: the device holds part of the firmware and must be "
                          "written again.";
        case WorkerPhase::Writing: return text + " before anything was erased.";
        case WorkerPhase::Waiting: break;
    }
    return text + " between devices.";
}

// The record of a failed worker's port (the i-th), with what the station knows of it. Between
// devices the attempt began when the station found the worker gone.
void RecordFailure(const Invocation& invocation, std::size_t i, const WorkerWatch& watch, int code,
                   const std::string& text) {
    if (!invocation.Report) return;
    DeviceReport report;
    report.TimeUtc = UtcNow();
    report.Host = platform::HostName();
    report.FirmwareSource = FirmwareSourceOf(invocation.Hex);
    // The station's own build of the firmware, once (the worker's went with it).
    ConsoleObserver observer;
    const Firmware* firmware = nullptr;
    if (!RunFirmware(invocation, observer, firmware)) report.Firmware = firmware->Identity;
    report.Messages = {text};
    report.Record.Port = invocation.Ports[i];
    report.Record.Started = watch.phase == WorkerPhase::Erased;
    report.Record.Phase = watch.phase == WorkerPhase::Erased ? protocol::WritePhase::Partial
                                                             : protocol::WritePhase::Untouched;
    report.Record.ExitCode = code;
    report.Attempt = NewAttemptId();
    report.StartedUtc = report.TimeUtc;
    if (watch.phase != WorkerPhase::Waiting) {
        report.Record.Seconds = std::chrono::duration<double>(SteadyClock::now() - watch.attemptStart).count();
        report.StartedUtc = UtcText(watch.attemptStartUtc);
    }
    report.Slot = SlotLabel(invocation, i);
    report.Fast = invocation.Fast;
    report.Tag = "worker";
    AppendReport(*invocation.Report, report);
}

// The worker's command line: the station's own write, for one port.
std::vector<std::string> WorkerArguments(const Invocation& invocation, std::size_t i, bool progress, int width,
                                         int every) {
    std::vector<std::string> words{"write", "--worker", "-p", PortWordOf(invocation, i), "-b", invocation.Baud};
    if (invocation.Hex) words.insert(words.end(), {"-H", *invocation.Hex});
    if (invocation.Fast) words.push_back("--fast");
    if (invocation.Force) words.push_back("--force");
    if (invocation.Wait) words.push_back("--wait");
    if (invocation.StallTimeout > 0) {
        words.insert(words.end(), {"--stall-timeout", std::to_string(invocation.StallTimeout)});
    }
    if (invocation.Count > 0) words.insert(words.end(), {"--count", std::to_string(invocation.Count)});
    if (invocation.Report) words.insert(words.end(), {"--report", *invocation.Report});
    if (invocation.ExpectSha256) words.insert(words.end(), {"--expect-sha256", *invocation.ExpectSha256});
    if (invocation.Quiet) words.push_back("--quiet");
    if (invocation.Verbose) words.push_back("--verbose");
    words.insert(words.end(), {"--progress", progress ? "always" : "never", "--progress-width", std::to_string(width),
                               "--progress-every", std::to_string(every)});
    return words;
}

// --board: the board served before any worker starts, with the station's own build of the
// firmware; the exit code when it cannot be (a firmware refused, said as a write says it; an
// address that cannot be bound).
std::optional<int> ServeBoard(const Invocation& invocation, const std::vector<BoardSlot>& slots,
                              std::optional<BoardService>& board) {
    if (!invocation.Board) return std::nullopt;
    ConsoleObserver observer;
    const Firmware* firmware = nullptr;
    if (const auto refused = RunFirmware(invocation, observer, firmware)) return refused;
    const FirmwareIdentity& identity = firmware->Identity;
    // The file's name alone (its path is the records' "source"), UTF-8 both ways: a narrow path is
    // in the ANSI code page on Windows.
    std::string name = "built-in: MT-R508 of 15.11.17";
    if (invocation.Hex) {
        const std::u8string file =
            std::filesystem::path(std::u8string(invocation.Hex->begin(), invocation.Hex->end())).filename().u8string();
        name.assign(file.begin(), file.end());
    }
    try {
        board.emplace(ParseBoardAddress(*invocation.Board), slots,
                      BoardFirmware{name, identity.Source, identity.Version, identity.ImageSha256});
    } catch (const std::exception& error) {
        Diagnose(Severity::Error, "board", "The board cannot be served: " + std::string(error.what()));
        return kExitSystem;
    }
    std::string urls;
    for (const std::string& url : board->Urls()) urls += (urls.empty() ? "" : ", ") + url;
    Diagnose(Severity::Note, "board", "The station's board is at " + urls);
    return std::nullopt;
}

// A worker's failure on the board, as the station recorded it.
BoardRecord WorkerBoardRecord(int code, const std::string& text, const WorkerWatch& watch) {
    BoardRecord record;
    record.Outcome = OutcomeOf(code, "worker");
    record.Code = code;
    record.Tag = "worker";
    record.Reason = text;
    if (watch.phase != WorkerPhase::Waiting) {
        record.Seconds = std::chrono::duration<double>(SteadyClock::now() - watch.attemptStart).count();
    }
    record.Ended = UtcNow();
    return record;
}

}  // namespace

int StationCommand(const Invocation& invocation) {
    if (!platform::WorkersSupported()) {
        Diagnose(Severity::Error, "unsupported",
                 "Writing several ports at once is not available on this system: write one port at a time.");
        return kExitUsage;
    }
    const std::vector<std::string>& ports = invocation.Ports;
    const bool terminal = platform::StandardErrorIsTerminal();
    const bool progress = !invocation.Quiet && (invocation.Progress == ProgressMode::Always ||
                                                (invocation.Progress == ProgressMode::Auto && terminal));
    // Each port's lines, progress and summary go by its slot's name: its label, or the port.
    std::vector<std::string> names;
    std::vector<BoardSlot> slots;
    for (std::size_t i = 0; i < ports.size(); ++i) {
        names.push_back(SlotName(invocation, i));
        slots.push_back({SlotLabel(invocation, i).value_or(""), ports[i]});
    }
    StationDisplay display(stderr, terminal && progress, slots, platform::StandardErrorColumns);
    SetBeforePrint([](void* block) { static_cast<StationDisplay*>(block)->Clear(); }, &display);
    // The workers' progress texts fit the block as the terminal starts; a narrower one cuts them.
    const int width = terminal ? std::max(20, static_cast<int>(display.TextWidth())) : 0;

    std::optional<BoardService> board;
    if (const auto failed = ServeBoard(invocation, slots, board)) {
        SetBeforePrint(nullptr, nullptr);
        return *failed;
    }

    // Ctrl+C reaches this process only (the workers have groups of their own): the first passes a
    // stop on, later ones are ignored until every worker has recorded its port and ended.
    CatchInterrupt();
    platform::WorkerProcesses workers;
    try {
        for (std::size_t i = 0; i < ports.size(); ++i) {
            workers.Start(WorkerArguments(invocation, i, progress, width, terminal ? 200 : 1000));
        }
    } catch (const std::exception& error) {
        SetBeforePrint(nullptr, nullptr);
        Diagnose(Severity::Error, "system", error.what());
        workers.StopAll();
        if (board) board->End();
        return kExitSystem;
    }

    const auto silenceLimit = WorkerSilenceLimit();
    std::vector<WorkerWatch> watches(ports.size());
    std::vector<std::optional<PortTally>> tallies(ports.size());
    std::vector<platform::WorkerProcesses::Line> lines;
    bool stopped = false;
    while (workers.Read(lines, 100)) {
        const auto now = SteadyClock::now();
        for (const auto& line : lines) {
            const std::size_t port = line.worker;
            WorkerWatch& watch = watches[port];
            watch.heard = now;
            if (const auto phase = line.error ? ParseBeatLine(line.text) : std::nullopt) {
                if (watch.phase == WorkerPhase::Waiting && *phase != WorkerPhase::Waiting) {
                    watch.attemptStart = now;
                    watch.attemptStartUtc = std::chrono::system_clock::now();
                }
                watch.phase = *phase;
            } else if (const auto news = line.error ? ParseSlotNews(line.text) : std::nullopt) {
                if (board) board->Heard(port, *news);
            } else if (line.error && line.text.rfind(kProgressStart, 0) == 0) {
                display.Set(port, line.text.substr(std::string(kProgressStart).size()));
            } else if (!line.error && (tallies[port] = ParseTallyLine(line.text, names[port]))) {
                continue;
            } else {
                PrintLine(line.error ? stderr : stdout, display.Label(port) + " " + line.text);
            }
        }
        lines.clear();
        if (Interrupted() && !stopped) {
            workers.StopAll();
            stopped = true;
        }
        for (std::size_t i = 0; i < ports.size(); ++i) {
            if (workers.ExitCode(i) < 0 && !watches[i].hung && now - watches[i].heard > silenceLimit) {
                workers.Kill(i);
                watches[i].hung = true;
            }
        }
        display.Refresh();
    }

    int code = kExitDone;
    std::vector<PortTally> summary;
    for (std::size_t i = 0; i < ports.size(); ++i) {
        const int exitCode = workers.ExitCode(i);
        const int signal = workers.EndSignal(i);
        const bool known = std::string(ExitCodeName(exitCode)) != "unknown";
        PortTally tally = tallies[i].value_or(PortTally{names[i], 0, 0, 0, kExitDone});
        if (watches[i].hung || signal != 0 || !known || !tallies[i] || watches[i].phase != WorkerPhase::Waiting) {
            // The worker did not finish its port: its last attempt failed, the device as far as it got.
            int failure = watches[i].phase == WorkerPhase::Erased ? kExitPartial : kExitSystem;
            if (failure == kExitSystem && signal == 0 && known && exitCode != kExitDone) failure = exitCode;
            const std::string text = WorkerFailure(ports[i], watches[i], exitCode, signal, silenceLimit);
            PrintLine(stderr, display.Label(i) + " " + DiagnosticLine(Severity::Error, "worker", text));
            RecordFailure(invocation, i, watches[i], failure, text);
            if (board) board->Recorded(i, WorkerBoardRecord(failure, text, watches[i]));
            tally.Add(failure, 0);
        } else {
            tally.ExitCode = MostSerious(tally.ExitCode, exitCode);
        }
        summary.push_back(tally);
        code = MostSerious(code, tally.ExitCode);
    }
    // On a terminal the block stays, each slot's line ending with how the slot ended.
    std::vector<std::string> states;
    for (const auto& tally : summary) states.push_back(FinalState(tally.ExitCode, tally.Written, tally.Failed));
    display.Finish(states);
    SetBeforePrint(nullptr, nullptr);
    if (board) board->End();
    PrintStationSummary(summary);
    return code;
}

}  // namespace flash
