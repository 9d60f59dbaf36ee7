#pragma once
// A full sensor frame for tests: a label map and a depth map, background everywhere until painted.
#include <cstdint>
#include <vector>

#include "FrameGeometry.h"
#include "UserRecords.h"

namespace corvane::test {

struct TestFrame {
  // Background label 0 everywhere; the depth under the background is a reading of its own, so a scan
  // that wrongly counts background pixels shows up in the depth sum.
  static constexpr uint16_t kBackgroundDepthMm = 3333;

  std::vector<uint16_t> labels = std::vector<uint16_t>(kFramePixels, 0);
  std::vector<uint16_t> depth = std::vector<uint16_t>(kFramePixels, kBackgroundDepthMm);

  void set(int x, int y, uint16_t label, uint16_t depthMm) {
    const std::size_t i = static_cast<std::size_t>(y) * kFrameWidth + static_cast<std::size_t>(x);
    labels[i] = label;
    depth[i] = depthMm;
  }
  // Columns x0 to x1 and rows y0 to y1, both inclusive.
  void fill(int x0, int y0, int x1, int y1, uint16_t label, uint16_t depthMm) {
    for (int y = y0; y <= y1; ++y) {
      for (int x = x0; x <= x1; ++x) set(x, y, label, depthMm);
    }
  }
};

// Reset and scan without a preview.
FrameStats scanned(const TestFrame& frame);

}  // namespace corvane::test
