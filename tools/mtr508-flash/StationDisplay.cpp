#include "tools/mtr508-flash/StationDisplay.h"

namespace flash {

StationDisplay::StationDisplay(std::FILE* stream, bool terminal, std::vector<BoardSlot> slots,
                               std::function<int()> columns)
    : stream_(stream), terminal_(terminal), slots_(std::move(slots)), columns_(std::move(columns)) {
    for (const auto& slot : slots_) labels_.push_back((slot.Label.empty() ? slot.Port : slot.Label) + ":");
    lines_.resize(slots_.size());
}

void StationDisplay::Set(std::size_t slot, const std::string& text) {
    if (lines_[slot] == text || finished_) return;
    lines_[slot] = text;
    if (!terminal_) {
        if (!text.empty()) std::fprintf(stream_, "%s %s\n", labels_[slot].c_str(), text.c_str());
        std::fflush(stream_);
        return;
    }
    changed_ = true;
}

void StationDisplay::Refresh() {
    if (!terminal_ || finished_) return;
    const int columns = columns_();
    const bool resized = !drawn_.empty() && columns != drawnColumns_;
    if (!resized && !changed_ && !drawn_.empty()) return;
    const auto now = std::chrono::steady_clock::now();
    if (!resized && !drawn_.empty() && now - drawnAt_ < std::chrono::milliseconds(100)) return;
    Clear();
    Draw(columns);
    drawnAt_ = now;
}

void StationDisplay::Clear() {
    if (drawn_.empty()) return;
    // The block's rows: a line as wide as it was drawn, unless the terminal narrowed since and
    // wrapped it anew (as most terminals do with their lines on a resize).
    const int columns = columns_();
    std::size_t rows = 0;
    for (const std::size_t width : drawn_) {
        const std::size_t now = columns > 0 ? static_cast<std::size_t>(columns) : width + 1;
        rows += width > now ? (width + now - 1) / now : 1;
    }
    // Up to the block's first line, and clear from there to the end of the screen.
    std::fprintf(stream_, "\x1b[%dA\r\x1b[J", static_cast<int>(rows));
    std::fflush(stream_);
    drawn_.clear();
}

void StationDisplay::Finish(const std::vector<std::string>& states) {
    if (!terminal_ || finished_) return;
    lines_ = states;
    lines_.resize(slots_.size());
    Clear();
    Draw(columns_());
    drawn_.clear();
    finished_ = true;
}

void StationDisplay::Draw(int columns) {
    for (const auto& line : BoardLines(slots_, lines_, columns)) {
        std::fprintf(stream_, "\x1b[K%s\n", line.c_str());
        drawn_.push_back(TextColumns(line));
    }
    std::fflush(stream_);
    drawnColumns_ = columns;
    changed_ = false;
}

}  // namespace flash
