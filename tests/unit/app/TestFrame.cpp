#include "TestFrame.h"

#include "LabelScan.h"

namespace corvane::test {

FrameStats scanned(const TestFrame& frame) {
  FrameStats stats{};
  resetFrameStats(stats);
  scanLabels(frame.labels.data(), frame.depth.data(), stats, nullptr);
  return stats;
}

}  // namespace corvane::test
