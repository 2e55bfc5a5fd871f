#pragma once
// A station's progress on a terminal: one line per port, kept below the other output and redrawn
// in place. Away from a terminal the lines come one after another, each with its port.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace flash {

class StationDisplay {
public:
    // terminal: redraw a block of lines on stream; otherwise print a port's line as it changes.
    StationDisplay(std::FILE* stream, bool terminal, std::vector<std::string> ports);
    StationDisplay(const StationDisplay&) = delete;
    StationDisplay& operator=(const StationDisplay&) = delete;

    // The port's progress line is now text.
    void Set(std::size_t port, const std::string& text);
    // Draws the block when something changed and the last drawing is 100 ms old.
    void Refresh();
    // Takes the block off the terminal (before any other output, and at the end).
    void Clear();

    // The port as it begins each of its lines of output: "PORT:".
    const std::string& Label(std::size_t port) const { return labels_[port]; }
    // The width of the block's port column.
    std::size_t LabelWidth() const { return width_; }

private:
    void Draw();

    std::FILE* stream_;
    bool terminal_;
    std::vector<std::string> labels_;
    std::size_t width_ = 0;
    std::vector<std::string> lines_;
    int drawnLines_ = 0;
    bool changed_ = false;
    std::chrono::steady_clock::time_point drawn_{};
};

}  // namespace flash
