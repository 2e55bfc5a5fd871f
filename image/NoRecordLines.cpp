#include "image/NoRecordLines.h"

#include <algorithm>

#include "image/HexRecordFields.h"

namespace image {
namespace {

// A character that shows nothing: a blank (space, tab, no-break space) or a control character.
bool IsInvisible(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u <= 0x20 || u == 0x7F || u == 0xA0;
}

// How many of text's first bytes make a character that shows nothing, 0 when it starts with a
// visible one: a blank or control character of the 1251 text, or one of Unicode's blanks and
// zero-width characters as a UTF-8 text holds them (the bytes of a line pasted from a page or a
// mail): U+00A0, U+2000..U+200F, U+2028..U+202F, U+205F, U+2060, U+3000 and the byte-order mark.
std::size_t InvisibleAt(std::string_view text) {
    if (text.empty()) return 0;
    if (IsInvisible(text[0])) return 1;
    const auto at = [&](std::size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0U; };
    const unsigned a = at(0), b = at(1), c = at(2);
    if (a == 0xC2 && b == 0xA0) return 2;
    if (a == 0xE2 && b == 0x80 && ((c >= 0x80 && c <= 0x8F) || (c >= 0xA8 && c <= 0xAF))) return 3;
    if (a == 0xE2 && b == 0x81 && (c == 0x9F || c == 0xA0)) return 3;
    if (a == 0xE3 && b == 0x80 && c == 0x80) return 3;
    if (a == 0xEF && b == 0xBB && c == 0xBF) return 3;
    return 0;
}

}  // namespace

std::optional<NoRecord> NoRecordOf(std::string_view line) {
    if (line.empty()) return NoRecord::Empty;
    if (line[0] == ':') return std::nullopt;
    std::size_t start = 0;
    while (const std::size_t n = InvisibleAt(line.substr(start))) start += n;
    if (start == line.size()) return NoRecord::Blank;
    if (line[start] == ':') return NoRecord::LeadBeforeColon;
    // Up to the end of its last visible character.
    std::size_t end = start;
    for (std::size_t i = start; i < line.size();) {
        const std::size_t n = InvisibleAt(line.substr(i));
        i += n ? n : 1;
        if (!n) end = i;
    }
    const std::string_view rest = line.substr(start, end - start);
    return std::all_of(rest.begin(), rest.end(), IsHexDigit) ? NoRecord::HexWithoutColon : NoRecord::Text;
}

bool LooksLikeDamagedRecord(NoRecord kind) {
    return kind == NoRecord::HexWithoutColon || kind == NoRecord::LeadBeforeColon;
}

const char* NoRecordReason(NoRecord kind) {
    switch (kind) {
        case NoRecord::Empty: return "empty";
        case NoRecord::Blank: return "blank";
        case NoRecord::Text: return "a comment or other text";
        case NoRecord::HexWithoutColon: return "hex digits without the colon";
        case NoRecord::LeadBeforeColon: return "blanks or invisible characters before the colon";
    }
    return "";
}

std::vector<NoRecordLine> NoRecordLines(const FirmwareLines& lines) {
    std::vector<NoRecordLine> found;
    for (std::size_t i = 0; i < lines.Count(); ++i) {
        if (const auto kind = NoRecordOf(lines.Text[i])) found.push_back({i + 1, *kind});
    }
    return found;
}

std::string DamagedRecordMessage(std::size_t lineNumber, NoRecord kind, const std::string& shownLine) {
    // The line's control characters as \xNN, so that what is invisible shows.
    std::string shown;
    for (const char c : shownLine) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) {
            static constexpr char kDigits[] = "0123456789ABCDEF";
            shown += {'\\', 'x', kDigits[u >> 4], kDigits[u & 0xF]};
        } else {
            shown += c;
        }
    }
    return "Line " + std::to_string(lineNumber) + " looks like a damaged record (" + NoRecordReason(kind) +
           "): it would be skipped, leaving a hole in the firmware (" + shown + ")";
}

}  // namespace image
