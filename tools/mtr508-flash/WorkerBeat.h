#pragma once
// A station's worker tells the station how far it is, on its stderr, and keeps telling it while it
// runs: "station-beat: waiting|writing|erased|leaving". The station prints none of these lines; it
// learns from them whether a worker that died had begun erasing a device or left one in its
// socket, and when one has gone silent for longer than a working worker ever does (a hung worker,
// which it ends).
#include <chrono>
#include <optional>
#include <string>

namespace flash {

enum class WorkerPhase {
    Waiting,  // between devices: waiting for one, or done
    Writing,  // a device command runs, nothing erased yet
    Erased,   // the write has sent its first erase: the device holds part of a firmware at most
    Leaving,  // between devices: waiting for the one just attempted to be taken away
};

// No device command runs: the worker waits for a device, or for one to go.
inline bool BetweenDevices(WorkerPhase phase) {
    return phase == WorkerPhase::Waiting || phase == WorkerPhase::Leaving;
}

// A worker beats at least this often while it runs (its write's pumps, its probes).
inline constexpr auto kBeatEvery = std::chrono::seconds(1);

std::string BeatLine(WorkerPhase phase);
// The phase a beat line tells; nullopt for any other line.
std::optional<WorkerPhase> ParseBeatLine(const std::string& line);

// Makes Beat print: a worker's beats are on from its start, anyone else's are off.
void EnableBeats();
// Prints the phase's beat on stderr when the phase changed or the last beat is kBeatEvery old.
void Beat(WorkerPhase phase);

}  // namespace flash
