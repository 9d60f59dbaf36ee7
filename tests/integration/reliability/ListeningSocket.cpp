/*
 * Opens, reads and releases a loopback UDP socket whose descriptor lives in fd_, with -1 meaning
 * closed. Probing for a port and opening one share a helper that either returns a bound descriptor
 * or throws. Reading goes through one timed receive, which draining repeats with a zero timeout
 * until it yields nothing.
 */
#include "ListeningSocket.h"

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
namespace {

int boundSocket(int port) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    // Saved first, because ::close may overwrite errno before the message is built.
    const int error = errno;
    ::close(fd);
    throw std::runtime_error("cannot bind 127.0.0.1:" + std::to_string(port) + ": " + std::strerror(error));
  }
  // Room for a long listening spell while the test is busy elsewhere.
  const int bufferBytes = 4 * 1024 * 1024;
  ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bufferBytes, sizeof bufferBytes);
  return fd;
}

}  // namespace

int ListeningSocket::freePort() {
  // Port 0 lets the kernel pick a free port, which getsockname then reports.
  const int fd = boundSocket(0);
  sockaddr_in address{};
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

void ListeningSocket::open(int port) {
  // Must come first: it frees the port for a reopen and leaves fd_ at -1 if the bind throws.
  close();
  fd_ = boundSocket(port);
}

void ListeningSocket::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

std::optional<std::vector<uint8_t>> ListeningSocket::receive(std::chrono::milliseconds timeout) {
  if (fd_ < 0) return std::nullopt;
  pollfd p{fd_, POLLIN, 0};
  if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return std::nullopt;
  std::vector<uint8_t> datagram(65536);
  const ssize_t n = ::recv(fd_, datagram.data(), datagram.size(), MSG_DONTWAIT);
  // An empty datagram gives n == 0 and comes back as an empty vector, not as nothing.
  if (n < 0) return std::nullopt;
  datagram.resize(static_cast<std::size_t>(n));
  return datagram;
}

std::vector<std::vector<uint8_t>> ListeningSocket::takeWaiting() {
  std::vector<std::vector<uint8_t>> all;
  while (auto d = receive(std::chrono::milliseconds(0))) all.push_back(std::move(*d));
  return all;
}

}  // namespace corvane::test
