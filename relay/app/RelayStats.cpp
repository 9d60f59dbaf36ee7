/*
 * Gathers per-datagram times and per-destination drop counts, and condenses them into one line of
 * text. Taking the line empties both collections, so each line covers only its own period.
 */
#include "RelayStats.h"

#include <algorithm>
#include <cstdio>

namespace corvane::relay {

void RelayStats::addDropped(const std::string& destination, uint64_t count) {
  // Zero makes no entry, so an empty list means that nothing was dropped.
  if (count == 0) return;
  for (auto& [name, n] : dropped_) {
    if (name == destination) {
      n += count;
      return;
    }
  }
  dropped_.emplace_back(destination, count);
}

std::string RelayStats::takeLine(double periodS) {
  char text[256];
  if (insideNs_.empty()) {
    std::snprintf(text, sizeof text, "0 datagrams in %.1f s", periodS);
  } else {
    auto at = [this](std::size_t k) {
      // Puts the k-th smallest value at index k without a full sort. The samples get reordered,
      // which does not matter because only their ranks are used.
      std::nth_element(insideNs_.begin(), insideNs_.begin() + static_cast<std::ptrdiff_t>(k), insideNs_.end());
      return static_cast<double>(insideNs_[k]) / 1000.0;
    };
    const std::size_t n = insideNs_.size();
    const double median = at(n / 2);
    // With 200 samples the indexes are 100, 198 and 199; with one sample all three are 0.
    const double p99 = at(n * 99 / 100);
    const double max = at(n - 1);
    std::snprintf(text, sizeof text, "%zu datagrams in %.1f s, receive to send median %.0f us, p99 %.0f us, max %.0f us", n,
                  periodS, median, p99, max);
  }
  std::string line = text;
  line += "; dropped: ";
  if (dropped_.empty()) line += "none";
  for (std::size_t i = 0; i < dropped_.size(); ++i) {
    line += (i ? ", " : "") + std::to_string(dropped_[i].second) + " for " + dropped_[i].first;
  }
  insideNs_.clear();
  dropped_.clear();
  return line;
}

}  // namespace corvane::relay
