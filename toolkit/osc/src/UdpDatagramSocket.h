#pragma once
// An IPv4 UDP socket connected to one target, for sending only.
//
// Why not oscpack's socket: on a connected UDP socket, an ICMP "port unreachable" for an earlier
// datagram (sent while nobody listened) is reported by the next send, which then fails and drops its
// datagram, even when the receiver listens again by then. oscpack ignores that failure, so the first
// message after a receiver comes back was lost. Here a send refused for that reason is made once more;
// the error is cleared by being reported, so the retry goes out.
#include <cstddef>
#include <cstdint>

namespace corvane::osc {

class UdpDatagramSocket {
 public:
  // Throws std::runtime_error "unable to create udp socket\n" or "unable to connect udp socket\n".
  UdpDatagramSocket(uint32_t ipv4Address, int port);
  UdpDatagramSocket(const UdpDatagramSocket&) = delete;
  UdpDatagramSocket& operator=(const UdpDatagramSocket&) = delete;
  ~UdpDatagramSocket();

  // Sends one datagram; a failure loses it without a word (nobody listening, network down).
  void send(const char* data, std::size_t size);

 private:
  int fd_ = -1;
};

}  // namespace corvane::osc
