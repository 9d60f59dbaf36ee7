#pragma once
// The relay's sockets: one bound UDP socket per input, and one socket that sends to every
// destination.
//
// Sending never waits: the socket is non-blocking and unconnected. Unconnected, because on a
// connected UDP socket an ICMP "port unreachable" for a datagram sent while nobody listened fails
// the next send, which would lose a datagram for a destination that is listening again; non-blocking,
// because a destination the kernel cannot send to fast enough must not hold up the others: such a
// datagram is dropped and counted.
#include <netinet/in.h>

#include <cstdint>
#include <string>
#include <vector>

namespace corvane::relay {

// The first IPv4 address the host-name lookup gives; throws std::runtime_error with one line.
in_addr_t resolveIpv4(const std::string& host);

class InputSocket {
 public:
  // Throws std::runtime_error with one line naming the address and port on failure.
  InputSocket(const std::string& address, int port);
  InputSocket(InputSocket&& other) noexcept;
  InputSocket(const InputSocket&) = delete;
  InputSocket& operator=(const InputSocket&) = delete;
  ~InputSocket();

  int fd() const { return fd_; }

  // The next waiting datagram into buffer; false when none waits. sender is in network byte order;
  // arrivedNs is when the kernel took the datagram in (CLOCK_REALTIME), so the time it waited in the
  // socket counts as the relay's.
  bool receive(std::vector<char>& buffer, std::size_t& size, in_addr_t& sender, int64_t& arrivedNs);

 private:
  int fd_ = -1;
};

class DestinationSocket {
 public:
  DestinationSocket();
  DestinationSocket(const DestinationSocket&) = delete;
  DestinationSocket& operator=(const DestinationSocket&) = delete;
  ~DestinationSocket();

  // False when the datagram could not be handed to the kernel at once (it is dropped).
  bool sendTo(const sockaddr_in& target, const std::string& datagram);

 private:
  int fd_ = -1;
};

}  // namespace corvane::relay
