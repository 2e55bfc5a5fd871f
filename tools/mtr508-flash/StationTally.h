#pragma once
// What a station did on each port: devices written, devices that failed, and the average time of
// a write; printed as the station's summary at its end. A worker hands its tally to the station
// as one line of its output.
#include <optional>
#include <string>
#include <vector>

namespace flash {

struct PortTally {
    std::string Port;
    int Written = 0;
    int Failed = 0;
    double WrittenSeconds = 0;  // of the successful writes, together
    int ExitCode = 0;           // the most serious among the port's attempts

    void Add(int exitCode, double seconds);
    // Adds another tally of the same port (an earlier worker's).
    void Merge(const PortTally& other);
};

// The line a worker prints on stdout at its end, and the station reads back.
std::string TallyLine(const PortTally& tally);
std::optional<PortTally> ParseTallyLine(const std::string& line, const std::string& port);

// "station: PORT  written N  failed M  average T s", one line per port, on stdout.
void PrintStationSummary(const std::vector<PortTally>& tallies);

}  // namespace flash
