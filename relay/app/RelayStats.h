#pragma once
// How long datagrams spend in the relay, from the kernel taking one in to the last send of what it
// gave, collected over a period and summed up in one line.
// Cost: 8 bytes per datagram of the period, and one partial sort at the end of it.
#include <cstdint>
#include <string>
#include <vector>

namespace corvane::relay {

class RelayStats {
 public:
  void addDatagram(int64_t insideNs) { insideNs_.push_back(insideNs); }
  void addDropped(const std::string& destination, uint64_t count);

  // "N datagrams in S s, receive to send median X us, p99 Y us, max Z us; dropped: none"; then empty.
  std::string takeLine(double periodS);

 private:
  std::vector<int64_t> insideNs_;
  std::vector<std::pair<std::string, uint64_t>> dropped_;
};

}  // namespace corvane::relay
