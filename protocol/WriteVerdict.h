#pragma once
// Whether the Write command would write the device just identified: the checks it makes before
// the first erase (the bootloader's version, the version gate, the geometry and the firmware's
// fit), without a word to the user and without touching the device. The write refuses with the
// message this names; a look before writing (identify --json, write --dry-run) asks the same.
#include <optional>

#include "protocol/CommandObserver.h"
#include "protocol/Session.h"

namespace protocol {

// The message the write would refuse the device with, or nothing when it would write it. Reads
// the session's Info (decoded from the identify reply), the describe reply (the session's
// InfoReply) and the result's description, the image and the options' ForceVersion and
// StrictVersion. Without StrictVersion, a description of six characters that is not an integer
// raises the toolkit's EConvertError, as it does in the write.
std::optional<MessageId> WriteRefusal(const Session& session);

}  // namespace protocol
