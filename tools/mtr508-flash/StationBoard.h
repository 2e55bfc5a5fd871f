#pragma once
// The lines of a station's block on a terminal, laid out for the terminal's width: each slot's
// head (its label first, then its port; the port alone without a label), then its progress or,
// at the end, its final state. No line reaches the terminal's last column, so none wraps and a
// redrawn block leaves nothing behind. Widths count characters (UTF-8 code points).
#include <string>
#include <vector>

namespace flash {

struct BoardSlot {
    std::string Label;  // empty: no label
    std::string Port;
};

// The number of characters of a UTF-8 text.
std::size_t TextColumns(const std::string& text);

// text in at most width characters: as it is when it fits, else its beginning and its end with
// "…" between them, the end longer (a by-id port keeps its serial number and interface).
std::string ShortenMiddle(const std::string& text, std::size_t width);

// The block's lines for a terminal of columns columns (80 when unknown, 0 or less): one per slot,
// texts[i] after slot i's head. Heads are aligned and give way to the widest text down to a third
// of the line: a head too long has its port shortened from the middle (its label kept whole while
// there is room), and a text too long for what remains is cut at its end.
std::vector<std::string> BoardLines(const std::vector<BoardSlot>& slots, const std::vector<std::string>& texts,
                                    int columns);

// The room BoardLines leaves for a slot's text at columns columns, when no text is wider.
std::size_t BoardTextWidth(const std::vector<BoardSlot>& slots, int columns);

// How a slot ended, for its line in the final block: its most serious exit code in words
// ("done", "failed: write it again", "refused", ...) and its counts.
std::string FinalState(int exitCode, int written, int failed);

}  // namespace flash
