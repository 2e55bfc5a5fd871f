#pragma once
// What identify found on the port and whether the write would write the device with the chosen
// firmware: as one JSON object (--json), or as labelled lines like the write's summary.
#include <optional>
#include <string>

#include "protocol/CommandResult.h"

namespace flash {

// The object for an identification that ended with outcome: "port"; "loader" and "geometry"
// ("pages", "blocks_per_page", "block_size", "bytes") once the device answered its identify
// command, "description" once it described itself, each null before; and "verdict":
// "would_write" and "tag", the diagnostic tag the write would refuse the device with (null when
// it would write it). One line.
std::string IdentifyJson(const std::string& port, protocol::Outcome outcome, const protocol::CommandResult& result,
                         const std::optional<std::string>& refusalTag);

// The same as lines: "port:", then "device:" (the description, its lines joined by " / "),
// "loader:" and "geometry:" as far as the device answered, and "verdict:      would write" or
// "verdict:      would refuse: TAG".
std::string IdentifyText(const std::string& port, protocol::Outcome outcome, const protocol::CommandResult& result,
                         const std::optional<std::string>& refusalTag);

}  // namespace flash
