// mtr508-flash write -p A -p B ...: a station that writes several ports at once. Each port is
// written by a worker, a copy of this program that runs the one-port command (and its loop, with
// --wait) on its own window; nothing is shared between them but the report file, to which each
// appends whole records. The station prefixes every line of a worker with its slot's label (-p
// LABEL=PORT) or else its port, draws the ports' progress, passes a stop on, and ends with the
// summary and the most serious exit code.
// The station reads and builds the firmware once, before any worker starts, and hands every
// worker the very bytes it read (a private copy) with their image's hash: a worker writes that
// firmware or none, whatever becomes of the file meanwhile.
// A worker that dies, or hangs and is ended, is a failed port that the station records at once;
// under --wait a new worker takes the slot over (a worker that keeps dying is replaced less and
// less often).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/ConsoleStream.h"
#include "platform/PrivateFile.h"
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

// A slot whose worker died gets a new one no sooner than this after the dead one started; each
// worker that dies again within kSteadyRun of its start makes the next wait twice as long, up to
// kLongestBackOff, so that a worker that cannot live does not keep the machine busy.
constexpr SteadyClock::duration kFirstBackOff = std::chrono::seconds(1);
constexpr SteadyClock::duration kLongestBackOff = std::chrono::seconds(30);
constexpr SteadyClock::duration kSteadyRun = std::chrono::seconds(30);

// What the station knows of a worker besides its output.
struct WorkerWatch {
    WorkerPhase phase = WorkerPhase::Waiting;
    SteadyClock::time_point heard = SteadyClock::now();      // its last line
    SteadyClock::time_point attemptStart = SteadyClock::now();  // when its phase left the time between devices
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
        case WorkerPhase::Waiting:
        case WorkerPhase::Leaving: break;
    }
    return text + " between devices.";
}

// The record of a failed worker's port (the i-th), with what the station knows of it. Between
// devices the attempt began when the station found the worker gone.
void RecordFailure(const Invocation& invocation, std::size_t i, const FirmwareIdentity& firmware,
                   const WorkerWatch& watch, int code, const std::string& text) {
    if (!invocation.Report) return;
    DeviceReport report;
    report.TimeUtc = UtcNow();
    report.Host = platform::HostName();
    report.FirmwareSource = FirmwareSourceOf(invocation.Hex);
    report.Firmware = firmware;
    report.Messages = {text};
    report.Record.Port = invocation.Ports[i];
    report.Record.Started = watch.phase == WorkerPhase::Erased;
    report.Record.Phase = watch.phase == WorkerPhase::Erased ? protocol::WritePhase::Partial
                                                             : protocol::WritePhase::Untouched;
    report.Record.ExitCode = code;
    report.Attempt = NewAttemptId();
    report.StartedUtc = report.TimeUtc;
    if (!BetweenDevices(watch.phase)) {
        report.Record.Seconds = std::chrono::duration<double>(SteadyClock::now() - watch.attemptStart).count();
        report.StartedUtc = UtcText(watch.attemptStartUtc);
    }
    report.Slot = SlotLabel(invocation, i);
    report.Fast = invocation.Fast;
    report.Tag = "worker";
    AppendReport(*invocation.Report, report);
}

// How a worker is started: the firmware handed over, the devices it has yet to write (0: no
// end), whether its socket may still hold a device, and how it draws its progress.
struct WorkerStart {
    const std::string* copy = nullptr;  // the private copy of the firmware's file; none: built-in
    std::string imageSha256;
    int count = 0;
    bool afterDevice = false;
    bool progress = false;
    int width = 0;
    int every = 1000;
};

// The worker's command line: the station's own write, for one port.
std::vector<std::string> WorkerArguments(const Invocation& invocation, std::size_t i, const WorkerStart& start) {
    std::vector<std::string> words{"write", "--worker", "-p", PortWordOf(invocation, i), "-b", invocation.Baud};
    if (invocation.Hex) words.insert(words.end(), {"-H", *invocation.Hex});
    if (start.copy) words.insert(words.end(), {"--firmware-copy", *start.copy});
    words.insert(words.end(), {"--firmware-sha256", start.imageSha256});
    if (invocation.Fast) words.push_back("--fast");
    if (invocation.Force) words.push_back("--force");
    if (invocation.Wait) words.push_back("--wait");
    if (start.afterDevice) words.push_back("--after-device");
    if (invocation.StallTimeout > 0) {
        words.insert(words.end(), {"--stall-timeout", std::to_string(invocation.StallTimeout)});
    }
    if (start.count > 0) words.insert(words.end(), {"--count", std::to_string(start.count)});
    if (invocation.Report) words.insert(words.end(), {"--report", *invocation.Report});
    if (invocation.ExpectSha256) words.insert(words.end(), {"--expect-sha256", *invocation.ExpectSha256});
    if (invocation.Quiet) words.push_back("--quiet");
    if (invocation.Verbose) words.push_back("--verbose");
    words.insert(words.end(), {"--progress", start.progress ? "always" : "never", "--progress-width",
                               std::to_string(start.width), "--progress-every", std::to_string(start.every)});
    return words;
}

// --board: the board served before any worker starts, with the station's firmware; the exit code
// when it cannot be (an address that cannot be bound).
std::optional<int> ServeBoard(const Invocation& invocation, const std::vector<BoardSlot>& slots,
                              const FirmwareIdentity& identity, std::optional<BoardService>& board) {
    if (!invocation.Board) return std::nullopt;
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
    if (!BetweenDevices(watch.phase)) {
        record.Seconds = std::chrono::duration<double>(SteadyClock::now() - watch.attemptStart).count();
    }
    record.Ended = UtcNow();
    return record;
}

// An attempt's outcome in the slot's line of the block, while its device is taken away.
std::string OutcomeWords(const BoardRecord& record) {
    std::string words = SlotStateName(record.Outcome);
    if (record.Code == kExitPartial) words += ": write it again";
    if (record.Tag) words += " (" + *record.Tag + ")";
    return words;
}

// The station's run: its workers, one at a time per slot, and what it shows of them.
class StationRun {
public:
    StationRun(const Invocation& invocation, const Firmware& firmware, StationDisplay& display,
               std::optional<BoardService>& board, bool progress, int width, int every)
        : invocation_(invocation), firmware_(firmware), display_(display), board_(board),
          silenceLimit_(WorkerSilenceLimit()) {
        start_.imageSha256 = firmware.Identity.ImageSha256;
        start_.progress = progress;
        start_.width = width;
        start_.every = every;
        for (std::size_t i = 0; i < invocation.Ports.size(); ++i) {
            Slot slot;
            slot.ended.Port = SlotName(invocation, i);
            slots_.push_back(std::move(slot));
        }
    }

    // Starts a worker for every slot; raises std::runtime_error when one cannot be started.
    void StartAll() {
        for (std::size_t i = 0; i < slots_.size(); ++i) Start(i);
    }
    // Asks the workers to stop (a station that could not start them all).
    void StopAll() { workers_.StopAll(); }

    // Follows the workers until the last has ended and no slot waits for a new one; returns each
    // slot's figures.
    std::vector<PortTally> Run() {
        std::vector<platform::WorkerProcesses::Line> lines;
        for (;;) {
            const bool reading = workers_.Read(lines, 100);
            const auto now = SteadyClock::now();
            for (const auto& line : lines) Heard(line, now);
            lines.clear();
            if (Interrupted() && !stopped_) {
                workers_.StopAll();
                stopped_ = true;
            }
            bool busy = false;
            for (std::size_t i = 0; i < slots_.size(); ++i) {
                Slot& slot = slots_[i];
                if (slot.running && workers_.ExitCode(slot.worker) >= 0) {
                    Ended(i, now);
                } else if (slot.running && !slot.watch.hung && now - slot.watch.heard > silenceLimit_) {
                    workers_.Kill(slot.worker);
                    slot.watch.hung = true;
                }
                if (slot.restartAt && stopped_) {
                    slot.restartAt.reset();
                    Over(i);
                }
                if (slot.restartAt && now >= *slot.restartAt) Restart(i);
                busy = busy || slot.running || slot.restartAt;
            }
            display_.Refresh();
            if (!reading && !busy) break;
            // No worker runs while one is due: nothing to wait on but the time.
            if (!reading) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        std::vector<PortTally> summary;
        for (const auto& slot : slots_) summary.push_back(slot.ended);
        return summary;
    }

private:
    struct Slot {
        bool running = false;  // a worker serves it: the worker-th
        std::size_t worker = 0;
        WorkerWatch watch;              // of that worker
        std::optional<PortTally> last;  // that worker's figures so far (its last tally line)
        PortTally ended;                // the figures of its ended workers, with their failures
        std::unique_ptr<platform::PrivateFile> copy;  // the firmware handed to that worker, until it speaks
        SteadyClock::time_point started{};
        std::optional<SteadyClock::time_point> restartAt;  // a new worker is due then
        bool afterDevice = false;     // the new worker first waits for the socket to be empty
        SteadyClock::duration backOff{0};
        std::string progress;  // the worker's progress text
        std::string outcome;   // its last attempt's outcome, while the device is taken away
        bool outcomeStays = false;  // and after, until the next write (a failed or refused device)
    };

    void Start(std::size_t i) {
        Slot& slot = slots_[i];
        WorkerStart start = start_;
        std::unique_ptr<platform::PrivateFile> copy;
        if (invocation_.Hex) {
            copy = std::make_unique<platform::PrivateFile>(firmware_.FileBytes);
            start.copy = &copy->Path();
        }
        if (invocation_.Count > 0) start.count = invocation_.Count - slot.ended.Written;
        start.afterDevice = slot.afterDevice;
        const std::size_t worker = workers_.Start(WorkerArguments(invocation_, i, start));
        if (slotOf_.size() <= worker) slotOf_.resize(worker + 1);
        slotOf_[worker] = i;
        slot.running = true;
        slot.worker = worker;
        slot.watch = WorkerWatch{};
        // Until it says otherwise, a worker told to wait for a device to go is doing so: one that
        // dies before its first word leaves that device for its successor to wait for as well.
        if (slot.afterDevice) slot.watch.phase = WorkerPhase::Leaving;
        slot.last.reset();
        slot.copy = std::move(copy);
        slot.started = SteadyClock::now();
    }

    // A slot's new worker that cannot be started (its firmware's copy cannot be made: the folder
    // for temporary files is full or gone) is said, and tried again after twice the last wait.
    void Restart(std::size_t i) {
        Slot& slot = slots_[i];
        slot.restartAt.reset();
        try {
            Start(i);
        } catch (const std::exception& error) {
            PrintLine(stderr, display_.Label(i) + " " + DiagnosticLine(Severity::Error, "system", error.what()));
            slot.ended.ExitCode = MostSerious(slot.ended.ExitCode, kExitSystem);
            slot.backOff = std::min<SteadyClock::duration>(slot.backOff * 2, kLongestBackOff);
            slot.restartAt = SteadyClock::now() + slot.backOff;
        }
    }

    void Heard(const platform::WorkerProcesses::Line& line, SteadyClock::time_point now) {
        // A worker's lines all come before its end is seen: they are its slot's current worker's.
        const std::size_t i = slotOf_.at(line.worker);
        Slot& slot = slots_[i];
        // A worker says nothing before it has built its firmware from the copy, which it keeps:
        // the copy goes now, so that hardly any is left behind by a station ended from outside.
        slot.copy.reset();
        WorkerWatch& watch = slot.watch;
        watch.heard = now;
        if (const auto phase = line.error ? ParseBeatLine(line.text) : std::nullopt) {
            if (BetweenDevices(watch.phase) && !BetweenDevices(*phase)) {
                watch.attemptStart = now;
                watch.attemptStartUtc = std::chrono::system_clock::now();
            }
            watch.phase = *phase;
        } else if (const auto news = line.error ? ParseSlotNews(line.text) : std::nullopt) {
            if (board_) board_->Heard(i, *news);
            // As on the board: a failed or refused device stays on the line until the next write.
            if (news->Record) {
                // The attempt is recorded: whatever becomes of the worker, no device is touched.
                watch.phase = WorkerPhase::Leaving;
                slot.outcome = OutcomeWords(*news->Record);
                slot.outcomeStays = news->Record->Outcome != SlotState::Done;
            } else if (news->Percent || !slot.outcomeStays) {
                slot.outcome.clear();
            }
            Show(i);
        } else if (line.error && line.text.rfind(kProgressStart, 0) == 0) {
            slot.progress = line.text.substr(std::string(kProgressStart).size());
            Show(i);
        } else if (const auto tally = line.error ? std::nullopt : ParseTallyLine(line.text, slot.ended.Port)) {
            slot.last = tally;
        } else {
            PrintLine(line.error ? stderr : stdout, display_.Label(i) + " " + line.text);
        }
    }

    // The slot's worker has ended: its figures join the slot's; one that did not finish its port
    // (it died, hung, or ended without its summary) failed it, which is said, recorded and shown
    // now, and under --wait a new worker is due.
    void Ended(std::size_t i, SteadyClock::time_point now) {
        Slot& slot = slots_[i];
        slot.running = false;
        slot.copy.reset();
        const int exitCode = workers_.ExitCode(slot.worker);
        const int signal = workers_.EndSignal(slot.worker);
        const bool known = std::string(ExitCodeName(exitCode)) != "unknown";
        const WorkerWatch& watch = slot.watch;
        // Killed, crashed or hung, or ended by itself in the middle of an attempt.
        const bool died = watch.hung || signal != 0 || !known || !BetweenDevices(watch.phase);
        // Ended by itself before it could serve its port (its firmware, its report file, its port
        // refused, each said): another worker would end the same way.
        const bool unfit = !died && !slot.last;
        PortTally tally = slot.last.value_or(PortTally{slot.ended.Port, 0, 0, 0, kExitDone});
        if (died || unfit) {
            // It did not finish its port: its last attempt failed, the device as far as it got.
            int failure = watch.phase == WorkerPhase::Erased ? kExitPartial : kExitSystem;
            if (failure == kExitSystem && signal == 0 && known && exitCode != kExitDone) failure = exitCode;
            const std::string text = WorkerFailure(invocation_.Ports[i], watch, exitCode, signal, silenceLimit_);
            PrintLine(stderr, display_.Label(i) + " " + DiagnosticLine(Severity::Error, "worker", text));
            RecordFailure(invocation_, i, firmware_.Identity, watch, failure, text);
            const BoardRecord record = WorkerBoardRecord(failure, text, watch);
            if (board_) board_->Recorded(i, record);
            slot.outcome = OutcomeWords(record);
            slot.outcomeStays = true;
            slot.progress.clear();
            tally.Add(failure, 0);
        } else {
            tally.ExitCode = MostSerious(tally.ExitCode, exitCode);
        }
        slot.last.reset();
        slot.ended.Merge(tally);
        // Under --wait a slot is served until --count or the station's stop: a new worker takes
        // over from one that died, or that was stopped from elsewhere; a device its socket may
        // still hold is waited for to go.
        const bool more = invocation_.Count == 0 || slot.ended.Written < invocation_.Count;
        if (unfit || !invocation_.Wait || stopped_ || !more) {
            Over(i);
            return;
        }
        const bool steady = now - slot.started >= kSteadyRun;
        slot.backOff = steady || slot.backOff == SteadyClock::duration::zero()
                           ? kFirstBackOff
                           : std::min<SteadyClock::duration>(slot.backOff * 2, kLongestBackOff);
        slot.restartAt = std::max(now, slot.started + slot.backOff);
        slot.afterDevice = watch.phase != WorkerPhase::Waiting;
        Show(i);
    }

    // Nothing more comes from the slot: its line shows how it ended.
    void Over(std::size_t i) {
        const PortTally& tally = slots_[i].ended;
        slots_[i].progress.clear();
        slots_[i].outcome = FinalState(tally.ExitCode, tally.Written, tally.Failed);
        Show(i);
    }

    // The slot's line: the worker's progress, after the outcome of its last device.
    void Show(std::size_t i) {
        if (!start_.progress) return;
        const Slot& slot = slots_[i];
        const std::string separator = slot.outcome.empty() || slot.progress.empty() ? "" : "; ";
        display_.Set(i, slot.outcome + separator + slot.progress);
    }

    const Invocation& invocation_;
    const Firmware& firmware_;
    StationDisplay& display_;
    std::optional<BoardService>& board_;
    const std::chrono::milliseconds silenceLimit_;
    WorkerStart start_;
    platform::WorkerProcesses workers_;
    std::vector<Slot> slots_;
    std::vector<std::size_t> slotOf_;  // each worker's slot
    bool stopped_ = false;
};

}  // namespace

int StationCommand(const Invocation& invocation) {
    if (!platform::WorkersSupported()) {
        Diagnose(Severity::Error, "unsupported",
                 "Writing several ports at once is not available on this system: write one port at a time.");
        return kExitUsage;
    }
    // The firmware, read and built once for the whole run: a firmware refused ends the station
    // before any worker starts, said as a write says it.
    ConsoleObserver observer;
    const Firmware* firmware = nullptr;
    if (const auto refused = RunFirmware(invocation, observer, firmware)) return *refused;

    const std::vector<std::string>& ports = invocation.Ports;
    const bool terminal = platform::StandardErrorIsTerminal();
    const bool progress = !invocation.Quiet && (invocation.Progress == ProgressMode::Always ||
                                                (invocation.Progress == ProgressMode::Auto && terminal));
    std::vector<BoardSlot> slots;
    for (std::size_t i = 0; i < ports.size(); ++i) slots.push_back({SlotLabel(invocation, i).value_or(""), ports[i]});
    StationDisplay display(stderr, terminal && progress, slots, platform::StandardErrorColumns);
    SetBeforePrint([](void* block) { static_cast<StationDisplay*>(block)->Clear(); }, &display);
    // The workers' progress texts fit the block as the terminal starts; a narrower one cuts them.
    const int width = terminal ? std::max(20, static_cast<int>(display.TextWidth())) : 0;

    std::optional<BoardService> board;
    if (const auto failed = ServeBoard(invocation, slots, firmware->Identity, board)) {
        SetBeforePrint(nullptr, nullptr);
        return *failed;
    }

    // Ctrl+C reaches this process only (the workers have groups of their own): the first passes a
    // stop on, later ones are ignored until every worker has recorded its port and ended.
    CatchInterrupt();
    StationRun run(invocation, *firmware, display, board, progress, width, terminal ? 200 : 1000);
    try {
        run.StartAll();
    } catch (const std::exception& error) {
        SetBeforePrint(nullptr, nullptr);
        Diagnose(Severity::Error, "system", error.what());
        run.StopAll();
        if (board) board->End();
        return kExitSystem;
    }
    const std::vector<PortTally> summary = run.Run();

    int code = kExitDone;
    // On a terminal the block stays, each slot's line ending with how the slot ended.
    std::vector<std::string> states;
    for (const auto& tally : summary) {
        states.push_back(FinalState(tally.ExitCode, tally.Written, tally.Failed));
        code = MostSerious(code, tally.ExitCode);
    }
    display.Finish(states);
    SetBeforePrint(nullptr, nullptr);
    if (board) board->End();
    PrintStationSummary(summary);
    return code;
}

}  // namespace flash
