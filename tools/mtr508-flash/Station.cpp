// mtr508-flash write -p A -p B ...: a station that writes several ports at once. Each port is
// written by a worker, a copy of this program that runs the one-port command (and its loop, with
// --wait) on its own window; nothing is shared between them but the report file, to which each
// appends whole records. The station prefixes every line of a worker with its port, draws the
// ports' progress, passes a stop on, and ends with the summary and the most serious exit code.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/ConsoleStream.h"
#include "platform/WorkerProcesses.h"
#include "tools/mtr508-flash/CommandLine.h"
#include "tools/mtr508-flash/ConsoleApplication.h"
#include "tools/mtr508-flash/Diagnostics.h"
#include "tools/mtr508-flash/StationDisplay.h"
#include "tools/mtr508-flash/StationTally.h"

namespace flash {
namespace {

constexpr const char* kProgressStart = "progress: ";

// The worker's command line: the station's own write, for one port.
std::vector<std::string> WorkerArguments(const Invocation& invocation, const std::string& port, bool progress,
                                         int width, int every) {
    std::vector<std::string> words{"write", "--worker", "-p", port, "-b", invocation.Baud};
    if (invocation.Hex) words.insert(words.end(), {"-H", *invocation.Hex});
    if (invocation.Fast) words.push_back("--fast");
    if (invocation.Force) words.push_back("--force");
    if (invocation.Wait) words.push_back("--wait");
    if (invocation.Count > 0) words.insert(words.end(), {"--count", std::to_string(invocation.Count)});
    if (invocation.Report) words.insert(words.end(), {"--report", *invocation.Report});
    if (invocation.Quiet) words.push_back("--quiet");
    if (invocation.Verbose) words.push_back("--verbose");
    words.insert(words.end(), {"--progress", progress ? "always" : "never", "--progress-width", std::to_string(width),
                               "--progress-every", std::to_string(every)});
    return words;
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
    StationDisplay display(stderr, terminal && progress, ports);
    SetBeforePrint([](void* block) { static_cast<StationDisplay*>(block)->Clear(); }, &display);
    int width = 0;
    if (terminal) {
        const int columns = platform::StandardErrorColumns() > 0 ? platform::StandardErrorColumns() : 80;
        width = std::max(20, columns - 2 - static_cast<int>(display.LabelWidth()));
    }

    CatchInterrupt();
    platform::WorkerProcesses workers;
    try {
        for (const auto& port : ports) {
            workers.Start(WorkerArguments(invocation, port, progress, width, terminal ? 200 : 1000));
        }
    } catch (const std::exception& error) {
        SetBeforePrint(nullptr, nullptr);
        Diagnose(Severity::Error, "system", error.what());
        workers.StopAll();
        return kExitSystem;
    }

    std::vector<std::optional<PortTally>> tallies(ports.size());
    std::vector<platform::WorkerProcesses::Line> lines;
    while (workers.Read(lines, 100)) {
        for (const auto& line : lines) {
            const std::size_t port = line.worker;
            if (line.error && line.text.rfind(kProgressStart, 0) == 0) {
                display.Set(port, line.text.substr(std::string(kProgressStart).size()));
            } else if (!line.error && (tallies[port] = ParseTallyLine(line.text, ports[port]))) {
                continue;
            } else {
                PrintLine(line.error ? stderr : stdout, display.Label(port) + " " + line.text);
            }
        }
        lines.clear();
        // Ctrl+C reaches the workers from the terminal; SIGTERM and SIGHUP only this process.
        if (Interrupted()) workers.StopAll();
        display.Refresh();
    }
    display.Clear();
    SetBeforePrint(nullptr, nullptr);

    int code = kExitDone;
    std::vector<PortTally> summary;
    for (std::size_t i = 0; i < ports.size(); ++i) {
        const int exitCode = workers.ExitCode(i);
        if (!tallies[i]) {
            Diagnose(Severity::Error, "worker",
                     "The worker of " + ports[i] + " ended without its summary (exit " + std::to_string(exitCode) + ").");
            tallies[i] = PortTally{ports[i], 0, 0, 0, exitCode};
        }
        summary.push_back(*tallies[i]);
        code = MostSerious(code, exitCode);
    }
    PrintStationSummary(summary);
    return code;
}

}  // namespace flash
