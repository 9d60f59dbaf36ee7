#pragma once
// The relay's one thread: waits on every input socket and on the core's next deadline, hands each
// datagram to the core and sends what comes out to every destination at once. Nothing in it blocks but
// the wait itself.
#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "RelayCore.h"
#include "RelayStats.h"
#include "RelaySettings.h"
#include "UdpPorts.h"

namespace corvane::relay {

class RelayLoop {
 public:
  // Opens every socket and resolves every destination; throws std::runtime_error with one line.
  explicit RelayLoop(const RelaySettings& settings);

  void setObserver(StreamObserver* observer) { core_.setObserver(observer); }

  // Runs until stop becomes true (checked at least every 100 ms).
  void run(const std::atomic<bool>& stop);

 private:
  struct Input {
    std::string name;
    InputSocket socket;
    std::optional<in_addr_t> from;
    uint64_t refusedReported = 0;
    int64_t lastReportMs = 0;
  };
  struct Destination {
    sockaddr_in address{};
    bool plain = false;
    std::string text;
    uint64_t dropped = 0;
  };

  void drain(std::size_t input, int64_t nowMs);
  void send();
  void reportStats(int64_t nowMs);
  void reportRefusals(std::size_t input, int64_t nowMs);

  std::vector<Input> inputs_;
  std::vector<Destination> destinations_;
  DestinationSocket sender_;
  RelayCore core_;
  std::vector<char> buffer_;
  std::vector<Outgoing> outgoing_;
  std::optional<int> statsEverySeconds_;
  RelayStats stats_;
  int64_t statsSinceMs_ = 0;
};

int64_t monotonicMs();
int64_t realtimeNs();

}  // namespace corvane::relay
