/*
 * Turns a describe reply into the memo's text and reads the firmware version from it in two ways.
 * CheckVersion compares an already extracted description by its character count and integer value.
 * DescribedVersion checks the reply's exact shape first, and CheckDescribedVersion then compares
 * its digits as text.
 */
#include "protocol/Description.h"

#include <algorithm>

#include "platform/CodePage1251.h"
#include "toolkit/Convert.h"

namespace protocol {

std::string DescriptionMemoText(std::string_view describeReply, std::string_view emptyDescriptionText) {
    const std::size_t length = describeReply.size();
    // For example, "k83;" (4 characters) gives emptyDescriptionText, and "k83ab;" (6) gives
    // nothing, since no character lies between the head and the last three.
    if (length <= 4) return std::string(emptyDescriptionText);
    if (length <= 6) return {};
    // Positions 4 .. L - 3, counted from 1.
    const std::string description = platform::Cp1251ToUtf8(describeReply.substr(3, length - 6));
    std::string text;
    text.reserve(description.size() + 16);
    for (char c : description) {
        if (c == '\n') {
            // Leading and repeated line feeds collapse, so "\na\n\nb" gives "a\r\nb".
            if (!text.empty() && text.back() != '\n') text += "\r\n";
        } else {
            text += c;
        }
    }
    return text;
}

VersionVerdict CheckVersion(std::string_view description, std::string_view target) {
    // Counted in UTF-8 characters, so a description of six Cyrillic letters also counts as six.
    if (platform::Utf8Length(description) != 6) return VersionVerdict::Unknown;
    if (description == target) return VersionVerdict::Same;
    if (toolkit::StrToInt(std::string(description)) > toolkit::StrToInt(std::string(target))) return VersionVerdict::Newer;
    return VersionVerdict::Older;
}

bool HasDescribeHead(std::string_view describeReply) { return describeReply.starts_with(kDescribeReplyHead); }

std::optional<std::string> DescribedVersion(std::string_view describeReply) {
    constexpr std::size_t kDigits = 6;
    // The head, six digits, two sum characters and ";": 3 + 6 + 3 = 12 characters exactly.
    const std::size_t length = kDescribeReplyHead.size() + kDigits + 3;
    if (describeReply.size() != length || !HasDescribeHead(describeReply) || describeReply.back() != ';') {
        return std::nullopt;
    }
    const std::string_view digits = describeReply.substr(kDescribeReplyHead.size(), kDigits);
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
    return std::string(digits);
}

VersionVerdict CheckDescribedVersion(std::string_view describeReply, std::string_view target) {
    const auto version = DescribedVersion(describeReply);
    if (!version) return VersionVerdict::Unknown;
    if (*version == target) return VersionVerdict::Same;
    // Both are six decimal digits: their order as numbers is their order as texts.
    return *version > target ? VersionVerdict::Newer : VersionVerdict::Older;
}

}  // namespace protocol
