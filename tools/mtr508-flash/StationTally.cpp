/*
 * Counts each port's attempts as written or failed, with the summed time of the writes and the
 * most serious exit code. A worker hands its tally over as one "station-tally:" line on stdout.
 * The station parses that line back, may merge it with an earlier worker's tally of the same port,
 * and prints every tally as one aligned summary line.
 */
#include "tools/mtr508-flash/StationTally.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "tools/mtr508-flash/Diagnostics.h"
#include "tools/mtr508-flash/ExitCodes.h"

namespace flash {
namespace {

constexpr const char* kTallyStart = "station-tally:";

}  // namespace

// Only kExitDone and kExitUnrecorded count as written and add their seconds. Every other code
// counts as failed and its time is dropped, so the summary's average covers writes alone.
void PortTally::Add(int exitCode, double seconds) {
    // A device written whose record could not be kept is written all the same.
    if (exitCode == kExitDone || exitCode == kExitUnrecorded) {
        ++Written;
        WrittenSeconds += seconds;
    } else {
        ++Failed;
    }
    ExitCode = MostSerious(ExitCode, exitCode);
}

void PortTally::Merge(const PortTally& other) {
    Written += other.Written;
    Failed += other.Failed;
    WrittenSeconds += other.WrittenSeconds;
    ExitCode = MostSerious(ExitCode, other.ExitCode);
}

std::string TallyLine(const PortTally& tally) {
    char line[160];
    // The layout must match ParseTallyLine's format, e.g. "station-tally: written=3 failed=1
    // seconds=42.500 code=0". Seconds keep three decimals, so a tally read back loses anything
    // below a millisecond.
    std::snprintf(line, sizeof line, "%s written=%d failed=%d seconds=%.3f code=%d", kTallyStart, tally.Written,
                  tally.Failed, tally.WrittenSeconds, tally.ExitCode);
    return line;
}

std::optional<PortTally> ParseTallyLine(const std::string& line, const std::string& port) {
    PortTally tally;
    tally.Port = port;
    char start[32] = {};
    // All five fields must convert and the first word must equal kTallyStart exactly, or the line
    // is refused. The port is not in the line; the caller supplies it.
    if (std::sscanf(line.c_str(), "%31s written=%d failed=%d seconds=%lf code=%d", start, &tally.Written,
                    &tally.Failed, &tally.WrittenSeconds, &tally.ExitCode) != 5 ||
        std::string(start) != kTallyStart) {
        return std::nullopt;
    }
    return tally;
}

void PrintStationSummary(const std::vector<PortTally>& tallies) {
    std::size_t width = 0;
    // The longest port name sets the padding so the figures line up. The padding counts bytes.
    for (const auto& tally : tallies) width = std::max(width, tally.Port.size());
    std::ostringstream text;
    for (const auto& tally : tallies) {
        char figures[160];
        // The average is computed only when something was written, so it never divides by zero.
        // For example, 3 written in 42.5 s prints "average 14.2 s".
        if (tally.Written > 0) {
            std::snprintf(figures, sizeof figures, "  written %d  failed %d  average %.1f s", tally.Written,
                          tally.Failed, tally.WrittenSeconds / tally.Written);
        } else {
            std::snprintf(figures, sizeof figures, "  written 0  failed %d  average -", tally.Failed);
        }
        text << "station: " << tally.Port << std::string(width - tally.Port.size(), ' ') << figures << "\n";
    }
    PrintResult(text.str());
}

}  // namespace flash
