#pragma once
// A station's progress on a terminal: one line per slot, kept below the other output and redrawn
// in place, fitted to the terminal's width as it is at each drawing (a resized terminal gets the
// block redrawn); at the end the block stays with each slot's final state. Away from a terminal
// the lines come one after another, each with its slot's name.
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "tools/mtr508-flash/StationBoard.h"

namespace flash {

class StationDisplay {
public:
    // terminal: redraw a block of lines on stream, columns() wide (its width now; 0 when unknown);
    // otherwise print a slot's line as it changes.
    StationDisplay(std::FILE* stream, bool terminal, std::vector<BoardSlot> slots, std::function<int()> columns);
    StationDisplay(const StationDisplay&) = delete;
    StationDisplay& operator=(const StationDisplay&) = delete;

    // The slot's progress line is now text.
    void Set(std::size_t slot, const std::string& text);
    // Draws the block when something changed and the last drawing is 100 ms old, or at once when
    // the terminal's width changed.
    void Refresh();
    // Takes the block off the terminal (before any other output).
    void Clear();
    // Draws the block for the last time with each slot's final state (one text per slot), and
    // leaves it on the terminal; nothing is drawn after. Nothing away from a terminal.
    void Finish(const std::vector<std::string>& states);

    // The slot as it begins each of its lines of output: "LABEL:", or "PORT:" without a label.
    const std::string& Label(std::size_t slot) const { return labels_[slot]; }
    // The room for a slot's progress text in the block at the terminal's width now.
    std::size_t TextWidth() const { return BoardTextWidth(slots_, columns_()); }

private:
    void Draw(int columns);

    std::FILE* stream_;
    bool terminal_;
    std::vector<BoardSlot> slots_;
    std::function<int()> columns_;
    std::vector<std::string> labels_;
    std::vector<std::string> lines_;
    std::vector<std::size_t> drawn_;  // the drawn lines' widths; empty: no block on the terminal
    int drawnColumns_ = 0;
    bool changed_ = false;
    bool finished_ = false;
    std::chrono::steady_clock::time_point drawnAt_{};
};

}  // namespace flash
