#pragma once
// A receiver that comes and goes on one port: bound to 127.0.0.1 and the port while open, and truly
// gone while closed, so that datagrams to the port earn an ICMP port-unreachable.
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

namespace corvane::test {

class ListeningSocket {
 public:
  ListeningSocket() = default;
  ListeningSocket(const ListeningSocket&) = delete;
  ListeningSocket& operator=(const ListeningSocket&) = delete;
  ~ListeningSocket() { close(); }

  // A port that was free a moment ago: bound and released at once.
  static int freePort();

  // Binds the port; throws std::runtime_error naming it when that fails.
  void open(int port);
  void close();
  bool isOpen() const { return fd_ >= 0; }

  // The next datagram within the timeout, or nothing.
  std::optional<std::vector<uint8_t>> receive(std::chrono::milliseconds timeout);
  // Every datagram already waiting, without waiting for more.
  std::vector<std::vector<uint8_t>> takeWaiting();

 private:
  int fd_ = -1;
};

}  // namespace corvane::test
