#include "protocol/WriteVerdict.h"

#include <algorithm>

#include "image/BuildFlashImage.h"
#include "protocol/Description.h"
#include "protocol/WriteFirmware.h"

namespace protocol {
namespace {

// The describe reply is the session's last info reply. One without the describe head (line
// noise) names no version, in the window too; past the head, the window reads the description
// as the Write command does.
VersionVerdict DeviceVersion(const Session& session, std::string_view target) {
    const std::string& reply = session.InfoReply;
    if (session.Options.StrictVersion) return CheckDescribedVersion(reply, target);
    if (!HasDescribeHead(reply)) return VersionVerdict::Unknown;
    return CheckVersion(session.Result.Description, target);
}

std::optional<MessageId> VersionRefusal(const Session& session) {
    const bool force = session.Options.ForceVersion;
    const std::string& target = session.Options.TargetVersion;
    switch (DeviceVersion(session, target.empty() ? kTargetVersion : target)) {
        case VersionVerdict::Unknown: return MessageId::UnknownVersion;
        case VersionVerdict::Same: return force ? std::nullopt : std::optional(MessageId::SameVersion);
        case VersionVerdict::Newer: return force ? std::nullopt : std::optional(MessageId::NewerVersion);
        case VersionVerdict::Older: break;
    }
    return std::nullopt;
}

// Why the device's geometry cannot take the image, or nothing when it can: every field must be
// set, the memory must lie inside the image and the erase frame's address, and it must reach the
// highest byte that the firmware places (a shorter write would leave the firmware's end out).
std::optional<MessageId> GeometryRefusal(const Session& session) {
    const DeviceInfo& info = session.Info;
    if (info.PageCount == 0 || info.BlocksPerPage == 0 || info.BlockSize == 0) return MessageId::GeometryRefused;
    const std::uint64_t imageBytes = std::min<std::uint64_t>(image::kImageBytes, session.Image->Hex.size() / 2);
    if (WrittenBytes(info) > imageBytes || LastPageStart(info) >= kAddressLimit) return MessageId::GeometryRefused;
    if (WrittenBytes(info) < session.Image->End) return MessageId::FirmwareDoesNotFit;
    return std::nullopt;
}

}  // namespace

std::optional<MessageId> WriteRefusal(const Session& session) {
    if (session.Info.LoaderVersion != kSupportedLoaderVersion) return MessageId::LoaderRefused;
    if (const auto refusal = VersionRefusal(session)) return refusal;
    return GeometryRefusal(session);
}

}  // namespace protocol
