#pragma once
// The addresses by which other machines can reach this one: those of its network interfaces that
// are up, without loopback and link-local addresses (which another machine cannot use as they
// stand).
#include <string>
#include <vector>

namespace platform {

// As text ("192.168.1.20", "fd00::2"), IPv4 ones first; IPv6 ones only when ipv6 is set. Empty
// when the system lists none (or cannot list them).
std::vector<std::string> ReachableAddresses(bool ipv6);

}  // namespace platform
