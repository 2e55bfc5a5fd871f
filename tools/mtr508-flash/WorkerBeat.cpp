/*
 * Writes beats as "station-beat: <phase>" on stderr from one process-wide state, and only after
 * EnableBeats switches them on. A new phase prints at once, and the same phase repeats at most
 * once per kBeatEvery. The first beat always prints because no phase is held yet. ParseBeatLine
 * accepts a line only when it equals a BeatLine output exactly.
 */
#include "tools/mtr508-flash/WorkerBeat.h"

#include <cstdio>

namespace flash {
namespace {

constexpr const char* kBeatStart = "station-beat: ";
// The order must follow WorkerPhase's enumerators, because BeatLine indexes this array by the
// enum's value.
constexpr const char* kPhaseNames[] = {"waiting", "writing", "erased", "leaving"};

struct BeatState {
    bool enabled = false;
    std::optional<WorkerPhase> phase;
    std::chrono::steady_clock::time_point last{};
};

BeatState& State() {
    static BeatState state;
    return state;
}

}  // namespace

std::string BeatLine(WorkerPhase phase) {
    return std::string(kBeatStart) + kPhaseNames[static_cast<int>(phase)];
}

std::optional<WorkerPhase> ParseBeatLine(const std::string& line) {
    for (const WorkerPhase phase : {WorkerPhase::Waiting, WorkerPhase::Writing, WorkerPhase::Erased, WorkerPhase::Leaving}) {
        if (line == BeatLine(phase)) return phase;
    }
    return std::nullopt;
}

void EnableBeats() {
    State().enabled = true;
}

void Beat(WorkerPhase phase) {
    BeatState& state = State();
    if (!state.enabled) return;
    const auto now = std::chrono::steady_clock::now();
    if (state.phase == phase && now - state.last < kBeatEvery) return;
    state.phase = phase;
    state.last = now;
    std::fprintf(stderr, "%s\n", BeatLine(phase).c_str());
    std::fflush(stderr);
}

}  // namespace flash
