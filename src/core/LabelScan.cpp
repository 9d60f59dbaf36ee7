// Per-frame pixel work: the depth preview fill and the label-map scan.
//
// Depth preview: previewPixels[i] = low 8 bits of depth[i] * 255 / maxDepth (integer division). The
// divisor is fixed for the whole frame, so the division is done as a multiply and a shift that give
// the exact quotient for every 16-bit depth (see DepthScale). One pass, no branch per pixel.
//
// Label scan: each row is cut into runs of equal labels (compared four labels at a time). A run of a
// tracked label L (1 to 16) updates record L - 1 once: the run's first pixel is the only one of it that
// can become leftmost, topmost or bottommost under a strict comparison in raster order, and its last
// pixel the only one that can become rightmost, so the result is exactly that of testing every pixel
// in raster order. Count and column sum follow from the run's ends; only the depth sum visits each
// pixel. Cost: one pass over both maps, about one operation per tracked pixel plus one per run.
// No failure modes: labels 0 and 17 and up are background, depth 0 is an ordinary value.
#include "LabelScan.h"

#include <cstring>

namespace corvane {

namespace {

// Exact d * 255 / m for every 16-bit d as (d * multiplier) >> shift, with shift = 16 + ceil(log2 m)
// and multiplier = ceil(255 * 2^shift / m). Writing 255 * 2^shift = multiplier * m - r (0 <= r < m),
// (d * multiplier) / 2^shift = 255 d / m + d r / (m 2^shift); since d < 2^16 and r < 2^ceil(log2 m),
// d r < 2^shift and the excess stays below 1/m, which never carries past the next whole quotient.
// multiplier < 2^25, so the product fits in 64 bits.
struct DepthScale {
  uint64_t multiplier;
  unsigned shift;
};

DepthScale depthScaleFor(uint16_t maxDepth) {
  unsigned log2Ceil = 0;
  while ((1u << log2Ceil) < maxDepth) ++log2Ceil;
  const unsigned shift = 16 + log2Ceil;
  const uint64_t numerator = uint64_t{255} << shift;
  return DepthScale{(numerator + maxDepth - 1) / maxDepth, shift};
}

// Four labels compared as one 64-bit word: every lane holds the same value, so byte order is moot.
constexpr int kLanes = 4;
constexpr uint64_t kLaneOnes = 0x0001000100010001ull;

// The end (one past the last column) of the run of `label` that starts at column x of the row.
int runEnd(const uint16_t* labelRow, int x, uint16_t label) {
  const uint64_t pattern = kLaneOnes * label;
  ++x;
  while (x + kLanes <= kFrameWidth) {
    uint64_t four;
    std::memcpy(&four, labelRow + x, sizeof four);
    if (four != pattern) break;
    x += kLanes;
  }
  while (x < kFrameWidth && labelRow[x] == label) ++x;
  return x;
}

bool isTracked(uint16_t label) { return label >= 1 && label <= kSlotCount; }

// The grey level of a tracked label in the user-label preview: 8 for label 1 up to 128 for label 16.
constexpr int kLabelGreyStep = 8;
constexpr uint8_t kBackgroundGrey = 255;

// Adds the run [begin, end) of row y to the record, as the per-pixel rules would.
void addRun(UserStats& stats, const uint16_t* depthRow, int y, int begin, int end) {
  const int last = end - 1;
  if (begin < stats.leftmost.x) stats.leftmost = StatsPoint{begin, y, depthRow[begin]};
  if (last > stats.rightmost.x) stats.rightmost = StatsPoint{last, y, depthRow[last]};
  if (y < stats.topmost.y) stats.topmost = StatsPoint{begin, y, depthRow[begin]};
  if (y > stats.bottommost.y) stats.bottommost = StatsPoint{begin, y, depthRow[begin]};
  const int length = end - begin;
  // A run is at most 640 pixels of at most 65535 mm: the sum fits in 32 bits.
  uint32_t depthSum = 0;
  for (int x = begin; x < end; ++x) depthSum += depthRow[x];
  stats.sumX += length * begin + length * (length - 1) / 2;
  stats.sumY += length * y;
  stats.sumZ += depthSum;
  stats.count += length;
}

}  // namespace

void fillDepthPreview(const uint16_t* depth, uint16_t maxDepth, uint8_t* previewPixels) {
  if (maxDepth == 0) {
    std::memset(previewPixels, 0, kFramePixels);
    return;
  }
  const DepthScale scale = depthScaleFor(maxDepth);
  const uint16_t* __restrict in = depth;
  uint8_t* __restrict out = previewPixels;
  for (std::size_t i = 0; i < kFramePixels; ++i) {
    out[i] = static_cast<uint8_t>((in[i] * scale.multiplier) >> scale.shift);
  }
}

void resetFrameStats(FrameStats& stats) {
  for (UserStats& s : stats) {
    s.leftmost.x = kFrameWidth;
    s.rightmost.x = 0;
    s.topmost.y = kFrameHeight;
    s.bottommost.y = 0;
    s.sumX = 0;
    s.sumY = 0;
    s.sumZ = 0;
    s.count = 0;
  }
}

void scanLabels(const uint16_t* labels, const uint16_t* depth, FrameStats& stats, uint8_t* userPreview) {
  for (int y = 0; y < kFrameHeight; ++y) {
    const std::size_t rowStart = static_cast<std::size_t>(y) * kFrameWidth;
    const uint16_t* labelRow = labels + rowStart;
    const uint16_t* depthRow = depth + rowStart;
    int x = 0;
    while (x < kFrameWidth) {
      const uint16_t label = labelRow[x];
      const int end = runEnd(labelRow, x, label);
      const bool tracked = isTracked(label);
      if (tracked) addRun(stats[label - 1], depthRow, y, x, end);
      if (userPreview != nullptr) {
        const uint8_t grey = tracked ? static_cast<uint8_t>(kLabelGreyStep * label) : kBackgroundGrey;
        std::memset(userPreview + rowStart + x, grey, static_cast<std::size_t>(end - x));
      }
      x = end;
    }
  }
}

}  // namespace corvane
