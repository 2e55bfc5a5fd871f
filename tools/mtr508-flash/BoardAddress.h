#pragma once
// Where write --board serves the station's board: [ADDR:]PORT.
#include <string>

namespace flash {

struct BoardAddress {
    std::string Host = "127.0.0.1";
    int Port = 0;  // 0: any free port
};

// "PORT", "ADDR:PORT" or "[IPv6]:PORT", PORT 0 .. 65535; throws std::invalid_argument with the
// reason.
BoardAddress ParseBoardAddress(const std::string& text);

}  // namespace flash
