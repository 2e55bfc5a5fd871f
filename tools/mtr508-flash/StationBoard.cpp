#include "tools/mtr508-flash/StationBoard.h"

#include <algorithm>

#include "tools/mtr508-flash/ExitCodes.h"

namespace flash {
namespace {

constexpr const char* kEllipsis = "\xe2\x80\xa6";  // "…"
// The room the heads leave for the texts at least, as long as they keep a third of the line.
constexpr std::size_t kTextRoom = 40;

bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The byte where text's character number count begins (text's size past its end).
std::size_t ByteOfColumn(const std::string& text, std::size_t count) {
    std::size_t i = 0;
    for (std::size_t seen = 0; i < text.size(); ++i) {
        if (IsContinuation(text[i])) continue;
        if (seen++ == count) return i;
    }
    return text.size();
}

std::string FirstColumns(const std::string& text, std::size_t count) { return text.substr(0, ByteOfColumn(text, count)); }

std::string LastColumns(const std::string& text, std::size_t count) {
    const std::size_t columns = TextColumns(text);
    return count >= columns ? text : text.substr(ByteOfColumn(text, columns - count));
}

std::string Head(const BoardSlot& slot) { return (slot.Label.empty() ? slot.Port : slot.Label + " " + slot.Port) + ":"; }

// The line's usable width: all but the terminal's last column.
std::size_t LineWidth(int columns) { return static_cast<std::size_t>(std::max(columns > 0 ? columns : 80, 2) - 1); }

// The heads' column: as wide as the widest head when that leaves room for the widest text (and
// kTextRoom at least), else narrower, down to a third of the line.
std::size_t HeadWidth(const std::vector<BoardSlot>& slots, const std::vector<std::string>& texts, std::size_t line) {
    std::size_t widest = 0;
    for (const auto& slot : slots) widest = std::max(widest, TextColumns(Head(slot)));
    std::size_t room = kTextRoom;
    for (const auto& text : texts) room = std::max(room, TextColumns(text));
    const std::size_t limit = std::max(line > room + 1 ? line - room - 1 : 0, line / 3);
    return std::min(widest, limit);
}

// The slot's head in at most width characters: the label whole when it leaves room for a port.
std::string FittedHead(const BoardSlot& slot, std::size_t width) {
    const std::string head = Head(slot);
    if (TextColumns(head) <= width) return head;
    const std::size_t label = slot.Label.empty() ? 0 : TextColumns(slot.Label) + 1;
    if (width >= label + 2 + 1) {
        return (slot.Label.empty() ? "" : slot.Label + " ") + ShortenMiddle(slot.Port, width - label - 1) + ":";
    }
    return ShortenMiddle(head, width);
}

}  // namespace

std::size_t TextColumns(const std::string& text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) { return !IsContinuation(c); }));
}

std::string ShortenMiddle(const std::string& text, std::size_t width) {
    const std::size_t columns = TextColumns(text);
    if (columns <= width) return text;
    if (width == 0) return "";
    // The end gets two thirds: it tells ports apart (a by-id name's serial number and interface).
    const std::size_t kept = width - 1;
    return FirstColumns(text, kept / 3) + kEllipsis + LastColumns(text, kept - kept / 3);
}

std::size_t BoardTextWidth(const std::vector<BoardSlot>& slots, int columns) {
    const std::size_t line = LineWidth(columns);
    const std::size_t head = HeadWidth(slots, {}, line);
    return line > head + 1 ? line - head - 1 : 0;
}

std::vector<std::string> BoardLines(const std::vector<BoardSlot>& slots, const std::vector<std::string>& texts,
                                    int columns) {
    const std::size_t line = LineWidth(columns);
    const std::size_t head = HeadWidth(slots, texts, line);
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < slots.size(); ++i) {
        std::string text = FittedHead(slots[i], head);
        if (i < texts.size() && !texts[i].empty()) text += std::string(head - TextColumns(text), ' ') + " " + texts[i];
        lines.push_back(FirstColumns(text, line));
    }
    return lines;
}

std::string FinalState(int exitCode, int written, int failed) {
    std::string state;
    switch (exitCode) {
        case kExitDone: state = "done"; break;
        case kExitPartial: state = "failed: write it again"; break;
        case kExitUnrecorded: state = "done: not recorded"; break;
        case kExitCancelled: state = "stopped"; break;
        case kExitDevice: state = "failed: device as it was"; break;
        case kExitSystem: state = "failed: port or file"; break;
        case kExitRefused: state = "refused"; break;
        case kExitUsage: state = "failed: command line"; break;
        default: state = "failed"; break;
    }
    return state + "  written " + std::to_string(written) + "  failed " + std::to_string(failed);
}

}  // namespace flash
