#include "tools/mtr508-flash/StationDisplay.h"

#include <algorithm>

namespace flash {

StationDisplay::StationDisplay(std::FILE* stream, bool terminal, std::vector<std::string> ports)
    : stream_(stream), terminal_(terminal) {
    for (const auto& port : ports) {
        labels_.push_back(port + ":");
        width_ = std::max(width_, labels_.back().size());
    }
    lines_.resize(labels_.size());
}

void StationDisplay::Set(std::size_t port, const std::string& text) {
    if (lines_[port] == text) return;
    lines_[port] = text;
    if (!terminal_) {
        if (!text.empty()) std::fprintf(stream_, "%s %s\n", labels_[port].c_str(), text.c_str());
        std::fflush(stream_);
        return;
    }
    changed_ = true;
}

void StationDisplay::Refresh() {
    if (!terminal_ || (!changed_ && drawnLines_ > 0)) return;
    const auto now = std::chrono::steady_clock::now();
    if (drawnLines_ > 0 && now - drawn_ < std::chrono::milliseconds(100)) return;
    Clear();
    Draw();
    drawn_ = now;
}

void StationDisplay::Clear() {
    if (drawnLines_ == 0) return;
    // Up to the block's first line, and clear from there to the end of the screen.
    std::fprintf(stream_, "\x1b[%dA\r\x1b[J", drawnLines_);
    std::fflush(stream_);
    drawnLines_ = 0;
}

void StationDisplay::Draw() {
    for (std::size_t i = 0; i < labels_.size(); ++i) {
        std::fprintf(stream_, "\x1b[K%-*s %s\n", static_cast<int>(width_), labels_[i].c_str(), lines_[i].c_str());
    }
    std::fflush(stream_);
    drawnLines_ = static_cast<int>(labels_.size());
    changed_ = false;
}

}  // namespace flash
