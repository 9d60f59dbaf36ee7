/*
 * Wraps the system's UDP calls for the relay: name lookup, a bound socket per input and one
 * sending socket. Failures while opening throw, whereas later receive and send failures come back
 * as false, so a running relay is not stopped by them. Each object owns its descriptor, with -1
 * meaning that there is none to close.
 */
#include "UdpPorts.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <stdexcept>

namespace corvane::relay {
namespace {
// Room for a burst: 6 trackers with 16 people each send about 400 datagrams in one frame.
constexpr int kReceiveBufferBytes = 4 << 20;
}  // namespace

// Asks for IPv4 only and takes the first result, copied out before the list is freed. The address
// stays in network byte order.
in_addr_t resolveIpv4(const std::string& host) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  const int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &found);
  if (rc != 0 || found == nullptr) {
    throw std::runtime_error("cannot resolve host \"" + host + "\": " + ::gai_strerror(rc));
  }
  const in_addr_t address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
  ::freeaddrinfo(found);
  return address;
}

InputSocket::InputSocket(const std::string& address, int port) {
  const std::string where = address + ":" + std::to_string(port);
  // Non-blocking, so a caller can read until receive() returns false without getting stuck on an
  // empty socket.
  fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd_ < 0) throw std::runtime_error("cannot open a UDP socket for " + where + ": " + std::strerror(errno));
  // Only a request: the kernel may grant less, and the socket still works with a smaller buffer.
  int bytes = kReceiveBufferBytes;
  ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
  int on = 1;
  ::setsockopt(fd_, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(static_cast<uint16_t>(port));
  // inet_pton takes numeric addresses only; a host name is not looked up here.
  if (::inet_pton(AF_INET, address.c_str(), &local.sin_addr) != 1 ||
      ::bind(fd_, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
    // The destructor does not run when a constructor throws, so the socket is closed here. The
    // error text is taken first because close may change errno.
    const std::string reason = std::strerror(errno);
    ::close(fd_);
    fd_ = -1;
    throw std::runtime_error("cannot listen on " + where + ": " + reason);
  }
}

// The source gives up its descriptor, so exactly one destructor closes it. The relay's vector of
// inputs depends on this move.
InputSocket::InputSocket(InputSocket&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

InputSocket::~InputSocket() {
  if (fd_ >= 0) ::close(fd_);
}

bool InputSocket::receive(std::vector<char>& buffer, std::size_t& size, in_addr_t& sender, int64_t& arrivedNs) {
  sockaddr_in from{};
  iovec data{buffer.data(), buffer.size()};
  // The CMSG macros read this buffer as cmsghdr structures, hence the alignment.
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
  msghdr message{};
  message.msg_name = &from;
  message.msg_namelen = sizeof from;
  message.msg_iov = &data;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  // With MSG_TRUNC the result is the datagram's real length, even beyond the buffer, so callers
  // must compare size with buffer.size() before reading. An empty datagram gives 0 and still
  // counts as received.
  const ssize_t n = ::recvmsg(fd_, &message, MSG_TRUNC);
  // An empty socket and a real error look the same to the caller: both end its reading loop.
  if (n < 0) return false;
  size = static_cast<std::size_t>(n);
  sender = from.sin_addr.s_addr;
  arrivedNs = 0;
  for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
    if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
      timespec t{};
      // Copied rather than cast, since the control data need not be aligned for a timespec.
      std::memcpy(&t, CMSG_DATA(c), sizeof t);
      arrivedNs = static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
    }
  }
  return true;
}

DestinationSocket::DestinationSocket() {
  fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd_ < 0) throw std::runtime_error(std::string("cannot open a UDP socket to send from: ") + std::strerror(errno));
}

DestinationSocket::~DestinationSocket() {
  if (fd_ >= 0) ::close(fd_);
}

bool DestinationSocket::sendTo(const sockaddr_in& target, const std::string& datagram) {
  return ::sendto(fd_, datagram.data(), datagram.size(), MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&target),
                  sizeof target) == static_cast<ssize_t>(datagram.size());
}

}  // namespace corvane::relay
