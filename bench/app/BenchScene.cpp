#include "BenchScene.h"

#include <algorithm>

#include "FrameGeometry.h"

namespace corvane::bench {

namespace {

// A small deterministic generator: the frame must be the same in every run.
class Noise {
 public:
  uint32_t next() {
    state_ = state_ * 1664525u + 1013904223u;
    return state_ >> 8;
  }
  int plusMinus(int amplitude) { return static_cast<int>(next() % (2 * amplitude + 1)) - amplitude; }

 private:
  uint32_t state_ = 12345;
};

// Sensor noise of a structured-light sensor at a few metres: about +-15 mm.
constexpr int kDepthNoiseMm = 15;
// One reading in 30 is missing (edges, dark or shiny surfaces).
constexpr uint32_t kDropoutOneIn = 30;
constexpr int kWallDepthMm = 5200;
// The floor appears from row 260 down, nearer with every row.
constexpr int kHorizonRow = 260;
constexpr int kFloorNearingMmPerRow = 14;

void paintBackground(BenchFrame& frame, Noise& noise) {
  for (int y = 0; y < kFrameHeight; ++y) {
    const int base = y < kHorizonRow ? kWallDepthMm : kWallDepthMm - (y - kHorizonRow) * kFloorNearingMmPerRow;
    for (int x = 0; x < kFrameWidth; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * kFrameWidth + x;
      frame.depth[i] = noise.next() % kDropoutOneIn == 0 ? 0 : static_cast<uint16_t>(base + noise.plusMinus(kDepthNoiseMm));
    }
  }
}

void paintBox(BenchFrame& frame, Noise& noise, uint16_t label, int depthMm, int x0, int y0, int x1, int y1) {
  for (int y = std::max(0, y0); y <= std::min(kFrameHeight - 1, y1); ++y) {
    for (int x = std::max(0, x0); x <= std::min(kFrameWidth - 1, x1); ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * kFrameWidth + x;
      frame.labels[i] = label;
      frame.depth[i] = static_cast<uint16_t>(depthMm + noise.plusMinus(kDepthNoiseMm));
    }
  }
}

// A standing person `height` rows tall, centred on column cx, feet on row footRow.
void paintPerson(BenchFrame& frame, Noise& noise, uint16_t label, int depthMm, int cx, int footRow, int height) {
  const int top = footRow - height;
  const int head = height / 14;
  const int torso = height / 9;
  const int arm = std::max(2, height / 28);
  const int leg = std::max(2, height / 18);
  paintBox(frame, noise, label, depthMm, cx - head, top, cx + head, top + 2 * head);
  paintBox(frame, noise, label, depthMm, cx - torso, top + 2 * head + 2, cx + torso, top + height / 2);
  paintBox(frame, noise, label, depthMm, cx - torso - 2 - arm, top + 2 * head + 4, cx - torso - 2, top + height / 2);
  paintBox(frame, noise, label, depthMm, cx + torso + 2, top + 2 * head + 4, cx + torso + 2 + arm, top + height / 2);
  paintBox(frame, noise, label, depthMm, cx - torso, top + height / 2 + 1, cx - 1, footRow);
  paintBox(frame, noise, label, depthMm, cx + 1 + leg / 2, top + height / 2 + 1, cx + torso, footRow);
}

}  // namespace

BenchFrame makeScene(int people) {
  BenchFrame frame{std::vector<uint16_t>(kFramePixels, 0), std::vector<uint16_t>(kFramePixels, 0)};
  Noise noise;
  paintBackground(frame, noise);
  const int spacing = kFrameWidth / people;
  // A few people stand near and tall; sixteen must be smaller to fit side by side.
  const int height = people <= 4 ? 300 : 120;
  for (int p = 0; p < people; ++p) {
    const int cx = spacing / 2 + p * spacing;
    const int depthMm = 2200 + 150 * (p % 5);
    paintPerson(frame, noise, static_cast<uint16_t>(p + 1), depthMm, cx, 440 - 6 * (p % 4), height);
  }
  return frame;
}

}  // namespace corvane::bench
