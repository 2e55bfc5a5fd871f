/*
 * Counts written blocks from the block bar's movements and builds a line from the command's view:
 * bar, percent, and page and block figures, then time left, rate and calibration delays as room
 * allows. BlockMoved must be fed as the bar moves, or percent and rate stay at zero; the timer
 * starts at the first counted block. Update throttles drawing and either redraws one terminal line
 * in place or appends prefixed lines. Clear removes a shown terminal line.
 */
#include "tools/mtr508-flash/WriteProgress.h"

#include <algorithm>
#include <vector>

#include "protocol/WriteSteps.h"

namespace flash {
namespace {

constexpr int kBarWidth = 24;
constexpr int kLeastBarWidth = 8;

// Characters, not bytes, of a UTF-8 text.
int Characters(const std::string& text) {
    int count = 0;
    // Bytes of the form 10xxxxxx are UTF-8 continuation bytes and are skipped, so the three-byte
    // "…" counts as one.
    for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

std::string Duration(long long seconds) {
    char text[32];
    // For example, 125 seconds gives "2:05".
    std::snprintf(text, sizeof text, "%lld:%02lld", seconds / 60, seconds % 60);
    return text;
}

}  // namespace

// An unknown width of 0 becomes 80 columns, giving a 79-character line. Away from a terminal, a
// width of 0 means no limit.
WriteProgress::WriteProgress(const CommandView& view, std::FILE* stream, bool terminal, int columns)
    : view_(view), stream_(stream), terminal_(terminal), width_(terminal ? (columns > 0 ? columns : 80) - 1 : 0) {}

WriteProgress::WriteProgress(const CommandView& view, std::FILE* stream, std::string prefix, int width,
                             std::chrono::milliseconds every)
    : view_(view), stream_(stream), terminal_(false), width_(std::max(width, 0)), prefix_(std::move(prefix)),
      every_(every) {}

void WriteProgress::BlockMoved(int position) {
    // The block bar steps once per block written and goes back to 0 at each page.
    if (position > lastPosition_) {
        if (blocksDone_ == 0) start_ = SteadyClock::now();
        blocksDone_ += position - lastPosition_;
    }
    lastPosition_ = position;
}

std::string WriteProgress::Text(int width) const {
    if (!view_.PagesRun) return {};
    const auto& info = view_.Device;
    const long long total = static_cast<long long>(info.PageCount) * info.BlocksPerPage;
    // Clamped to total, so an overcount never shows more than 100%.
    const long long done = std::min(blocksDone_, total);
    const double fraction = total > 0 ? static_cast<double>(done) / static_cast<double>(total) : 0.0;

    char figures[160];
    std::snprintf(figures, sizeof figures, "%3d%% page %lld/%d block %d/%d", static_cast<int>(fraction * 100),
                  static_cast<long long>(std::clamp<std::int64_t>(view_.Bars.Value, 0, info.PageCount)), info.PageCount,
                  view_.Bars.Block, info.BlocksPerPage);
    std::string line = figures;
    // What may follow, the most useful first; each is left out when it does not fit.
    std::vector<std::string> extras;
    const double seconds = std::chrono::duration<double>(SteadyClock::now() - start_).count();
    if (done > 0 && seconds > 0) {
        const double bytesPerSecond = static_cast<double>(done) * info.BlockSize / seconds;
        // Elapsed time is scaled by the blocks left per block done. For example, 100 of 400 blocks
        // in 20 s gives 300 × 20 / 100 = 60 s, shown as "1:00 left".
        const double left = static_cast<double>(total - done) * seconds / static_cast<double>(done);
        std::snprintf(figures, sizeof figures, " %s left", Duration(static_cast<long long>(left + 0.5)).c_str());
        extras.push_back(figures);
        std::snprintf(figures, sizeof figures, " %.1f KiB/s", bytesPerSecond / 1024);
        extras.push_back(figures);
    }
    extras.push_back("  " + protocol::CalibrationText(view_.Delays));
    for (const auto& extra : extras) {
        // With width 0 every extra goes in. An extra that does not fit is skipped, but a later,
        // shorter one may still fit.
        if (width == 0 || Characters(line) + Characters(extra) <= width) line += extra;
    }
    // The bar before it all, as wide as there is room for.
    int barWidth = kBarWidth;
    // The bar takes barWidth + 3 characters ("[", "] "). For example, a 79-wide line with 60
    // characters of figures gives min(24, 16) = 16; below kLeastBarWidth the bar is left out.
    if (width > 0) barWidth = std::min(kBarWidth, width - Characters(line) - 3);
    if (barWidth >= kLeastBarWidth) {
        const int filled = static_cast<int>(fraction * barWidth);
        std::string bar(1, '[');
        bar.append(static_cast<std::size_t>(filled), '#');
        bar.append(static_cast<std::size_t>(barWidth - filled), '-');
        bar += "] ";
        line.insert(0, bar);
    }
    if (width > 0 && Characters(line) > width) {
        // A terminal narrower than the figures themselves: cut them.
        std::string cut;
        int count = 0;
        for (const char c : line) {
            // The count rises only on a character's first byte, and the loop breaks there. A
            // multi-byte character is therefore kept whole or dropped whole.
            if ((static_cast<unsigned char>(c) & 0xC0) != 0x80 && ++count > width) break;
            cut += c;
        }
        line = cut;
    }
    return line;
}

void WriteProgress::Update() {
    const auto now = SteadyClock::now();
    const auto every = terminal_ ? std::chrono::milliseconds(100) : every_;
    // On a terminal, shown_ decides, so a line redraws at once after Clear. Elsewhere, a zero
    // drawn_ means nothing has been printed yet.
    const bool drawnBefore = terminal_ ? shown_ : drawn_ != SteadyClock::time_point{};
    if (drawnBefore && now - drawn_ < every) return;
    const std::string line = Text(width_);
    // With no write running, a shown line is taken off and drawn_ is left unchanged, so the next
    // real line draws at once.
    if (line.empty()) {
        Clear();
        return;
    }
    drawn_ = now;
    if (terminal_) {
        // No newline is printed, so the cursor stays on the line and the next "\r" overwrites it.
        std::fprintf(stream_, "\r\x1b[K%s", line.c_str());
        shown_ = true;
    } else {
        std::fprintf(stream_, "%s%s\n", prefix_.c_str(), line.c_str());
    }
    std::fflush(stream_);
}

void WriteProgress::Clear() {
    if (!shown_) return;
    std::fprintf(stream_, "\r\x1b[K");
    std::fflush(stream_);
    shown_ = false;
}

}  // namespace flash
