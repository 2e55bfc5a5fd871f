/*
 * Lists, as text, the addresses of this machine's interfaces that are up: IPv4 first, then IPv6
 * when asked for, leaving out loopback and link-local ones. A failing interface query gives an
 * empty list.
 */
#include "platform/NetworkAddresses.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <cstdint>

namespace platform {

std::vector<std::string> ReachableAddresses(bool ipv6) {
    std::vector<std::string> v4;
    std::vector<std::string> v6;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return {};
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr || !(entry->ifa_flags & IFF_UP) || (entry->ifa_flags & IFF_LOOPBACK)) continue;
        char text[INET6_ADDRSTRLEN] = {};
        if (entry->ifa_addr->sa_family == AF_INET) {
            const in_addr& address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr;
            const std::uint32_t host = ntohl(address.s_addr);
            if ((host >> 24) == 127 || (host >> 16) == 0xA9FE) continue;  // 127/8, 169.254/16
            if (::inet_ntop(AF_INET, &address, text, sizeof text)) v4.push_back(text);
        } else if (ipv6 && entry->ifa_addr->sa_family == AF_INET6) {
            const in6_addr& address = reinterpret_cast<const sockaddr_in6*>(entry->ifa_addr)->sin6_addr;
            if (IN6_IS_ADDR_LOOPBACK(&address) || IN6_IS_ADDR_LINKLOCAL(&address)) continue;
            if (::inet_ntop(AF_INET6, &address, text, sizeof text)) v6.push_back(text);
        }
    }
    ::freeifaddrs(list);
    // IPv4 addresses lead, each family in the order the system listed them.
    v4.insert(v4.end(), v6.begin(), v6.end());
    return v4;
}

}  // namespace platform
