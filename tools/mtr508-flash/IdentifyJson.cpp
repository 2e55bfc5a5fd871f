#include "tools/mtr508-flash/IdentifyJson.h"

#include <nlohmann/json.hpp>

namespace flash {

std::string IdentifyJson(const std::string& port, protocol::Outcome outcome, const protocol::CommandResult& result,
                         const std::optional<std::string>& refusalTag) {
    using json = nlohmann::ordered_json;
    const protocol::DeviceInfo& info = result.Device;
    json object;
    object["port"] = port;
    object["loader"] = result.Identified ? json(info.LoaderVersion) : json(nullptr);
    object["geometry"] = result.Identified ? json{{"pages", info.PageCount},
                                                  {"blocks_per_page", info.BlocksPerPage},
                                                  {"block_size", info.BlockSize},
                                                  {"bytes", protocol::WrittenBytes(info)}}
                                           : json(nullptr);
    object["description"] = outcome == protocol::Outcome::Identified ? json(result.Description) : json(nullptr);
    object["verdict"] = {{"would_write", !refusalTag}, {"tag", refusalTag ? json(*refusalTag) : json(nullptr)}};
    // Texts that are not UTF-8 (a description in another code page) are replaced, not refused.
    return object.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace flash
