#include "image/NoRecordLines.h"

#include <algorithm>

#include "image/HexRecordFields.h"

namespace image {
namespace {

// A UTF-8 byte-order mark, as the line's 1251 text holds its three bytes.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

}  // namespace

std::optional<NoRecord> NoRecordOf(std::string_view line) {
    if (line.empty()) return NoRecord::Empty;
    if (line[0] == ':') return std::nullopt;
    std::size_t start = 0;
    while (start < line.size()) {
        if (IsBlank(line[start])) {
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
    while (IsBlank(line[end - 1])) --end;
    const std::string_view rest = line.substr(start, end - start);
    return std::all_of(rest.begin(), rest.end(), IsHexDigit) ? NoRecord::HexWithoutColon : NoRecord::Text;
}

bool LooksLikeDamagedRecord(NoRecord kind) {
    return kind == NoRecord::HexWithoutColon || kind == NoRecord::LeadBeforeColon;
}

const char* NoRecordReason(NoRecord kind) {
    switch (kind) {
        case NoRecord::Empty: return "empty";
        case NoRecord::Blank: return "blanks only";
        case NoRecord::Text: return "a comment or other text";
        case NoRecord::HexWithoutColon: return "hex digits without the colon";
        case NoRecord::LeadBeforeColon: return "blanks or a byte-order mark before the colon";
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
    return "Line " + std::to_string(lineNumber) + " looks like a damaged record (" + NoRecordReason(kind) +
           "): it would be skipped, leaving a hole in the firmware (" + shownLine + ")";
}

}  // namespace image
