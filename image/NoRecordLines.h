#pragma once
// The lines of a firmware text that are no record, which the passes step over: why each is no
// record, and which of them look like a record that was damaged (its colon lost, or something
// before it). Stepped over, such a line leaves a hole of erased flash in the firmware.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "image/FirmwareLines.h"

namespace image {

enum class NoRecord {
    Empty,            // no character at all
    Blank,            // invisible characters alone: blanks (space, tab, no-break space), control
                      // characters, byte-order marks, Unicode's blanks and zero-width characters
                      // in UTF-8
    Text,             // a comment or any other text
    HexWithoutColon,  // hex digits alone (either case), invisible characters around them: a record
                      // that lost its colon
    LeadBeforeColon,  // a colon after invisible characters: a record with something before it
};

// What a line (1251 text, one byte a character) is when it is no record; nothing for a record
// line, one that begins with ":".
std::optional<NoRecord> NoRecordOf(std::string_view line);

bool LooksLikeDamagedRecord(NoRecord kind);

// A few English words that say why the line is no record.
const char* NoRecordReason(NoRecord kind);

struct NoRecordLine {
    std::size_t Number;  // from 1, over every line of the text
    NoRecord Kind;
};

// The text's lines that are no record, in order.
std::vector<NoRecordLine> NoRecordLines(const FirmwareLines& lines);

// The refusal of a text with a line that looks like a damaged record (English: the command line's
// own text); shownLine is the line as the memo holds it, shown with its control characters as
// \xNN.
std::string DamagedRecordMessage(std::size_t lineNumber, NoRecord kind, const std::string& shownLine);

}  // namespace image
