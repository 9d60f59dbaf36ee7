/*
 * Turns a host name or dotted address into one IPv4 number through a blocking system lookup.
 */
#include "HostResolution.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <memory>
#include <stdexcept>

namespace corvane::osc {

uint32_t resolveIpv4Host(const std::string& host) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  const int status = ::getaddrinfo(host.c_str(), nullptr, &hints, &found);
  if (status != 0) {
    throw std::runtime_error("cannot resolve OSC target host \"" + host + "\": " + ::gai_strerror(status) +
                             "\n");
  }
  // Taken over only after success, because a failed lookup leaves no list to free.
  const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> answer(found, &::freeaddrinfo);
  // The AF_INET hint makes this cast valid.
  const auto* address = reinterpret_cast<const sockaddr_in*>(answer->ai_addr);
  return ntohl(address->sin_addr.s_addr);
}

}  // namespace corvane::osc
