#pragma once
// The device's description: the text its describe reply carries, as MemoAbout shows it, and the
// firmware version that the write reads from it.
#include <optional>
#include <string>
#include <string_view>

namespace protocol {

// The text MemoAbout holds after a describe reply (1251 bytes), starting from an empty memo:
// a reply of 4 characters or fewer gives emptyDescriptionText; of 5 or 6 characters nothing;
// otherwise the characters 4 to L - 3 (UTF-8), where a line feed closes the last line (a line
// break only after a line that is not empty) and every other character, CR included, is appended.
std::string DescriptionMemoText(std::string_view describeReply, std::string_view emptyDescriptionText);

// The firmware that this program carries, as a device describes its own.
inline constexpr const char* kTargetVersion = "171115";

enum class VersionVerdict {
    Unknown,  // not six characters
    Same,     // equals the target version
    Newer,    // a greater number
    Older,    // anything else: the write goes on
};

// Compares the description (UTF-8, counted in characters) with the target version (six digits;
// kTargetVersion unless a front end has its firmware's own). A description of six characters that
// is not an integer raises the toolkit's EConvertError. The window's gate.
VersionVerdict CheckVersion(std::string_view description, std::string_view target = kTargetVersion);

// The describe reply's head, "k83": a reply without it (line noise, an answer to another command)
// names no version, whatever its characters 4 to L - 3 are.
inline constexpr std::string_view kDescribeReplyHead = "k83";
bool HasDescribeHead(std::string_view describeReply);

// The version a describe reply names: the six decimal digits of a reply made of the head, those
// digits, two characters (its sum, not tested) and ";". Nothing for any other reply.
std::optional<std::string> DescribedVersion(std::string_view describeReply);

// The command line's gate: compares the version that the describe reply names with the target
// version (six digits); Unknown when the reply names none. Never raises.
VersionVerdict CheckDescribedVersion(std::string_view describeReply, std::string_view target = kTargetVersion);

}  // namespace protocol
