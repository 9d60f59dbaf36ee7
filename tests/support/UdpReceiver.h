#pragma once
// A UDP socket of the test's own on 127.0.0.1 and an ephemeral port, to catch what a sender sends.
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

namespace corvane::test {

class UdpReceiver {
 public:
  UdpReceiver();
  UdpReceiver(const UdpReceiver&) = delete;
  UdpReceiver& operator=(const UdpReceiver&) = delete;
  ~UdpReceiver();

  int port() const { return port_; }

  // The next datagram, or nothing when none arrives within the timeout.
  std::optional<std::vector<uint8_t>> receive(std::chrono::milliseconds timeout);

  // Every datagram until none arrives for `quiet`.
  std::vector<std::vector<uint8_t>> receiveUntilQuiet(std::chrono::milliseconds quiet);

 private:
  int fd_ = -1;
  int port_ = 0;
};

}  // namespace corvane::test
