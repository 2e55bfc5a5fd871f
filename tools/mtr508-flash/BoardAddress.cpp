/*
 * Turns the --board text into a host and port, tells the wildcard hosts apart, and builds the URLs
 * by which the served board is opened. ParseBoardAddress is also the command line's check of
 * --board, so any text it refuses never reaches the service.
 */
#include "tools/mtr508-flash/BoardAddress.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace flash {

BoardAddress ParseBoardAddress(const std::string& text) {
    BoardAddress address;
    std::string port = text;
    // A bracketed host, "[::1]:8080", is taken up to "]:", giving Host "::1" and port "8080". A
    // leading bracket without "]:" is refused outright.
    if (!text.empty() && text.front() == '[') {
        const std::size_t close = text.find("]:");
        if (close == std::string::npos) throw std::invalid_argument("needs [ADDRESS]:PORT");
        address.Host = text.substr(1, close - 1);
        port = text.substr(close + 2);
    } else if (const std::size_t colon = text.rfind(':'); colon != std::string::npos) {
        address.Host = text.substr(0, colon);
        port = text.substr(colon + 1);
    }
    // At most five digits keeps strtol in range and turns away signs, blanks and an empty port.
    // "70000" passes this test and is refused by the 65535 test below.
    const bool digits = !port.empty() && port.size() <= 5 &&
                        std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; });
    const long number = digits ? std::strtol(port.c_str(), nullptr, 10) : -1;
    // An empty host, as in ":80" or "[]:80", is refused along with the rest.
    if (address.Host.empty() || !digits || number > 65535) {
        throw std::invalid_argument("needs [ADDRESS:]PORT, a port 0 .. 65535: " + text);
    }
    address.Port = static_cast<int>(number);
    return address;
}

bool IsEveryAddress(const std::string& host) {
    return host == "0.0.0.0" || host == "::" || host == "0:0:0:0:0:0:0:0";
}

std::vector<std::string> BoardUrls(const std::string& host, int port, const std::vector<std::string>& reachable,
                                   const std::string& hostName) {
    const auto url = [port](const std::string& name) {
        const bool v6 = name.find(':') != std::string::npos;
        return "http://" + (v6 ? "[" + name + "]" : name) + ":" + std::to_string(port) + "/";
    };
    if (!IsEveryAddress(host)) return {url(host)};
    // A wildcard with no reachable address falls back to the loopback address of its own family.
    if (reachable.empty()) return {url(host == "0.0.0.0" ? "127.0.0.1" : "::1")};
    std::vector<std::string> urls;
    for (const std::string& address : reachable) urls.push_back(url(address));
    if (!hostName.empty()) urls.push_back(url(hostName));
    return urls;
}

}  // namespace flash
