#pragma once
// The write's progress: pages and blocks, percent, rate and time left, and the auto-calibration
// delays. On a terminal one line, never wider than the terminal, is redrawn in place; elsewhere
// (a log, a pipe) a line is added every second. It reads what the command has shown: the pages
// done, the block of the page (each step of which is one block written) and the delays.
#include <chrono>
#include <cstdio>
#include <string>

#include "tools/mtr508-flash/ConsoleObserver.h"

namespace flash {

class WriteProgress {
public:
    // Counts blocks from now on; draws on stream, redrawing one line when it is a terminal of
    // that many columns (0: not known, then 80 is assumed).
    WriteProgress(const CommandView& view, std::FILE* stream, bool terminal, int columns);
    // A station's worker: a line of at most width characters every `every`, each starting with
    // prefix, for the station to draw.
    WriteProgress(const CommandView& view, std::FILE* stream, std::string prefix, int width,
                  std::chrono::milliseconds every);
    WriteProgress(const WriteProgress&) = delete;
    WriteProgress& operator=(const WriteProgress&) = delete;

    // Draws the line when the write runs and the last drawing is old enough (100 ms on a
    // terminal, a second elsewhere).
    void Update();
    // Takes the line off the terminal (before other output).
    void Clear();

    // The line as it would be drawn now ("" when no write runs), in at most width characters
    // (0: no limit). The parts that do not fit are left out, the least useful first.
    std::string Text(int width) const;

    // The block bar stands at position: the blocks it went up by are written.
    void BlockMoved(int position);

private:
    using SteadyClock = std::chrono::steady_clock;
    const CommandView& view_;
    std::FILE* stream_;
    bool terminal_;
    int width_;  // of the line: one less than the terminal's, so that it never wraps
    int lastPosition_ = 0;
    long long blocksDone_ = 0;
    SteadyClock::time_point start_{};
    SteadyClock::time_point drawn_{};
    bool shown_ = false;
    std::string prefix_;
    std::chrono::milliseconds every_{1000};
};

}  // namespace flash
