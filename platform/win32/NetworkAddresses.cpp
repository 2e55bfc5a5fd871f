/*
 * Lists the text addresses of network adapters that are up. Loopback and link-local addresses are
 * left out. IPv4 addresses come first, then IPv6 only when asked for.
 */
#include "platform/NetworkAddresses.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>

#include <cstdint>

namespace platform {

std::vector<std::string> ReachableAddresses(bool ipv6) {
    std::vector<std::string> v4;
    std::vector<std::string> v6;
    const ULONG flags = GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER;
    std::vector<std::uint8_t> buffer(16 * 1024);
    ULONG size = static_cast<ULONG>(buffer.size());
    ULONG result = ERROR_BUFFER_OVERFLOW;
    // On ERROR_BUFFER_OVERFLOW, GetAdaptersAddresses writes the size it needs into size. The loop
    // grows the buffer to that size and retries, at most three times, because adapters can change
    // between calls.
    for (int tries = 0; tries < 3 && result == ERROR_BUFFER_OVERFLOW; ++tries) {
        buffer.resize(size);
        result = GetAdaptersAddresses(AF_UNSPEC, flags, nullptr,
                                      reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
    }
    // Any failure, including a buffer still too small after three tries, gives an empty list.
    if (result != NO_ERROR) return {};
    for (auto* adapter = reinterpret_cast<const IP_ADAPTER_ADDRESSES*>(buffer.data()); adapter != nullptr;
         adapter = adapter->Next) {
        // Adapters that are down and the loopback adapter are skipped whole.
        if (adapter->OperStatus != IfOperStatusUp || adapter->IfType == IF_TYPE_SOFTWARE_LOOPBACK) continue;
        for (auto* unicast = adapter->FirstUnicastAddress; unicast != nullptr; unicast = unicast->Next) {
            const sockaddr* address = unicast->Address.lpSockaddr;
            char text[INET6_ADDRSTRLEN] = {};
            if (address->sa_family == AF_INET) {
                const auto& in = reinterpret_cast<const sockaddr_in*>(address)->sin_addr;
                const std::uint32_t host = ntohl(in.s_addr);
                if ((host >> 24) == 127 || (host >> 16) == 0xA9FE) continue;  // 127/8, 169.254/16
                // An address that inet_ntop cannot format is skipped.
                if (inet_ntop(AF_INET, &in, text, sizeof text)) v4.push_back(text);
            } else if (ipv6 && address->sa_family == AF_INET6) {
                const auto& in = reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr;
                if (IN6_IS_ADDR_LOOPBACK(&in) || IN6_IS_ADDR_LINKLOCAL(&in)) continue;
                if (inet_ntop(AF_INET6, &in, text, sizeof text)) v6.push_back(text);
            }
        }
    }
    // Within each family, addresses keep adapter order; all IPv4 addresses precede all IPv6 ones.
    v4.insert(v4.end(), v6.begin(), v6.end());
    return v4;
}

}  // namespace platform
