#pragma once
#include <cstdint>
#include <string>

namespace corvane::osc {

// The first IPv4 address the system's host-name lookup gives for host, in host byte order. Throws
// std::runtime_error with the line "cannot resolve OSC target host \"NAME\": <reason>\n".
uint32_t resolveIpv4Host(const std::string& host);

}  // namespace corvane::osc
