#include "image/NoRecordLines.h"

#include <algorithm>

#include "image/HexRecordFields.h"

namespace image {
namespace {

// A UTF-8 byte-order mark, as the line's 1251 text holds its three bytes.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// A character that shows nothing: a blank (space, tab, no-break space) or a control character.
bool IsInvisible(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u <= 0x20 || u == 0x7F || u == 0xA0;
}

}  // namespace

std::optional<NoRecord> NoRecordOf(std::string_view line) {
    if (line.empty()) return NoRecord::Empty;
    if (line[0] == ':') return std::nullopt;
    std::size_t start = 0;
    while (start < line.size()) {
        if (IsInvisible(line[start])) {
            ++start;
        } else if (line.substr(start).starts_with(kByteOrderMark)) {
            start += kByteOrderMark.size();
        } else {
            break;
        }
    }
    if (start == line.size()) return NoRecord::Blank;
    if (line[start] == ':') return NoRecord::LeadBeforeColon;
    std::size_t end = line.size();
    while (IsInvisible(line[end - 1])) --end;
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
