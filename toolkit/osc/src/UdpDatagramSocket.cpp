#include "UdpDatagramSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace corvane::osc {

UdpDatagramSocket::UdpDatagramSocket(uint32_t ipv4Address, int port) {
  fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) throw std::runtime_error("unable to create udp socket\n");
  sockaddr_in target{};
  target.sin_family = AF_INET;
  target.sin_addr.s_addr = htonl(ipv4Address);
  // Only the low 16 bits of the port reach the wire, as with any sockets API.
  target.sin_port = htons(static_cast<uint16_t>(port));
  if (::connect(fd_, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0) {
    ::close(fd_);
    fd_ = -1;
    throw std::runtime_error("unable to connect udp socket\n");
  }
}

UdpDatagramSocket::~UdpDatagramSocket() {
  if (fd_ >= 0) ::close(fd_);
}

void UdpDatagramSocket::send(const char* data, std::size_t size) {
  if (::send(fd_, data, size, 0) >= 0) return;
  // The refusal of an earlier datagram, reported now: this one did not go out, so send it again.
  if (errno == ECONNREFUSED) ::send(fd_, data, size, 0);
}

}  // namespace corvane::osc
