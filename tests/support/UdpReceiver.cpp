/*
 * Binds a UDP socket to the loopback address and hands out the datagrams that arrive there, one by
 * one or as a whole burst.
 */
#include "UdpReceiver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace corvane::test {

UdpReceiver::UdpReceiver() {
  fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
  if (fd_ < 0) throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose a free one, so tests can run side by side. getsockname then
  // tells which it was.
  address.sin_port = 0;
  if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    throw std::runtime_error(std::string("bind: ") + std::strerror(errno));
  }
  // A burst of 64 datagrams per frame must not be dropped while the test is busy.
  const int bufferBytes = 4 * 1024 * 1024;
  ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &bufferBytes, sizeof bufferBytes);
  socklen_t length = sizeof address;
  ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
}

UdpReceiver::~UdpReceiver() {
  if (fd_ >= 0) ::close(fd_);
}

std::optional<std::vector<uint8_t>> UdpReceiver::receive(std::chrono::milliseconds timeout) {
  pollfd p{fd_, POLLIN, 0};
  const int ready = ::poll(&p, 1, static_cast<int>(timeout.count()));
  if (ready <= 0) return std::nullopt;
  // Larger than any UDP payload over IPv4, so nothing is cut off. A datagram without content gives
  // an empty vector, not an empty optional.
  std::vector<uint8_t> datagram(65536);
  const ssize_t n = ::recv(fd_, datagram.data(), datagram.size(), 0);
  if (n < 0) return std::nullopt;
  datagram.resize(static_cast<std::size_t>(n));
  return datagram;
}

// The quiet time starts anew after each datagram, so a steady sender can keep this running far
// longer than quiet.
std::vector<std::vector<uint8_t>> UdpReceiver::receiveUntilQuiet(std::chrono::milliseconds quiet) {
  std::vector<std::vector<uint8_t>> all;
  while (auto d = receive(quiet)) all.push_back(std::move(*d));
  return all;
}

}  // namespace corvane::test
