/*
 * Renders an identify command's result in two ways from the same CommandResult: IdentifyJson as
 * one ordered JSON line, IdentifyText as labelled lines. What the device has not answered is null
 * in the JSON and left out of the text.
 */
#include "tools/mtr508-flash/IdentifyJson.h"

#include <nlohmann/json.hpp>

#include <cinttypes>
#include <cstdio>

#include "tools/mtr508-flash/Diagnostics.h"

namespace flash {

std::string IdentifyJson(const std::string& port, protocol::Outcome outcome, const protocol::CommandResult& result,
                         const std::optional<std::string>& refusalTag) {
    using json = nlohmann::ordered_json;
    const protocol::DeviceInfo& info = result.Device;
    json object;
    object["port"] = port;
    // Loader and geometry follow result.Identified, but the description needs the outcome
    // Identified itself. So a command that identified the device and then ended with another
    // outcome shows its geometry with a null description.
    object["loader"] = result.Identified ? json(info.LoaderVersion) : json(nullptr);
    object["geometry"] = result.Identified ? json{{"pages", info.PageCount},
                                                  {"blocks_per_page", info.BlocksPerPage},
                                                  {"block_size", info.BlockSize},
                                                  {"bytes", protocol::WrittenBytes(info)}}
                                           : json(nullptr);
    object["description"] = outcome == protocol::Outcome::Identified ? json(result.Description) : json(nullptr);
    // would_write is true exactly when no refusal tag is given; tag then stays null.
    object["verdict"] = {{"would_write", !refusalTag}, {"tag", refusalTag ? json(*refusalTag) : json(nullptr)}};
    // Texts that are not UTF-8 (a description in another code page) are replaced, not refused.
    return object.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string IdentifyText(const std::string& port, protocol::Outcome outcome, const protocol::CommandResult& result,
                         const std::optional<std::string>& refusalTag) {
    const protocol::DeviceInfo& info = result.Device;
    std::string text = "port:         " + port + "\n";
    if (outcome == protocol::Outcome::Identified) {
        text += "device:       " + TrimmedLines(result.Description, " / ") + "\n";
    }
    if (result.Identified) {
        // snprintf never writes past these 256 bytes, so a very long loader version cuts the text
        // short instead of overflowing.
        char line[256];
        std::snprintf(line, sizeof line,
                      "loader:       %s\ngeometry:     %d pages x %d blocks x %d bytes = %" PRIu64 " bytes\n",
                      info.LoaderVersion.c_str(), info.PageCount, info.BlocksPerPage, info.BlockSize,
                      static_cast<std::uint64_t>(protocol::WrittenBytes(info)));
        text += line;
    }
    // The verdict line has no trailing newline, unlike the lines before it.
    return text + "verdict:      " + (refusalTag ? "would refuse: " + *refusalTag : std::string("would write"));
}

}  // namespace flash
