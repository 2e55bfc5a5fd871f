#pragma once
// Where write --board serves the station's board: [ADDR:]PORT.
#include <string>
#include <vector>

namespace flash {

struct BoardAddress {
    std::string Host = "127.0.0.1";
    int Port = 0;  // 0: any free port
};

// "PORT", "ADDR:PORT" or "[IPv6]:PORT", PORT 0 .. 65535; throws std::invalid_argument with the
// reason.
BoardAddress ParseBoardAddress(const std::string& text);

// Whether host is every address of the machine: 0.0.0.0, or :: (IPv6 and IPv4).
bool IsEveryAddress(const std::string& host);

// The board's pages at host:port as a colleague's browser opens them: "http://HOST:PORT/" for a
// host given; for every address, one for each of the machine's reachable addresses and then one
// for its name (the loopback address alone when it has none reachable). IPv6 addresses in [].
std::vector<std::string> BoardUrls(const std::string& host, int port, const std::vector<std::string>& reachable,
                                   const std::string& hostName);

}  // namespace flash
