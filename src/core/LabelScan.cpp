// Per-frame pixel work: the depth preview fill and the label-map scan.
//
// Depth preview: previewPixels[i] = low 8 bits of depth[i] * 255 / maxDepth (integer division). The
// divisor is fixed for the whole frame, so each quotient comes from 16-bit multiplies that give it
// exactly for every 16-bit depth (see DepthScale). One pass, no branch per pixel, 16 or 32 pixels per
// step. A maxDepth of 0 gives black.
//
// Label scan: each row is cut into runs of equal labels (RowRuns.h). A run of a tracked label L (1 to
// 16) updates record L - 1 once: the run's first pixel is the only one of it that can become leftmost,
// topmost or bottommost under a strict comparison in raster order, and its last pixel the only one
// that can become rightmost, so the result is exactly that of testing every pixel in raster order.
// Count and column sum follow from the run's ends; only the depth sum reads the run's pixels. Cost:
// one vector pass over the label map, the tracked pixels' depths eight per step, and a few dozen
// operations per run (a busy frame has about ten thousand runs). No failure modes: labels 0 and 17 and
// up are background, depth 0 is an ordinary value.
#include "LabelScan.h"

#include <cstring>

#include "RowRuns.h"

// clang (14) cannot clone function templates; its builds (the fuzz build) keep the one default version.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define CORVANE_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define CORVANE_VECTOR_CLONES
#endif

namespace corvane {

namespace {

// Exact d * 255 / m for every 16-bit d as (d * k) >> s, with k = ceil(255 * 2^s / m). Writing
// 255 * 2^s = k * m - r (0 <= r < m), (d * k) / 2^s = 255 d / m + d r / (m 2^s): when d r < 2^s the
// excess stays below 1/m and never carries past the next whole quotient. s = 32 serves every m from
// 256 up (k < 2^32, d r < 2^32); s = 24 serves m below 256 (k < 2^32, d r < 2^24). Only the low byte
// of the quotient is kept, and with these two shifts it lies at a fixed place in the product, so the
// per-pixel work needs no shift by a variable count. (Checked against the division for every m and d.)
struct DepthScale {
  uint16_t high;  // k = high * 2^16 + low
  uint16_t low;
  bool wide;  // s = 32, else s = 24
};

DepthScale depthScaleFor(uint16_t maxDepth) {
  const bool wide = maxDepth >= 256;
  const unsigned shift = wide ? 32 : 24;
  const uint64_t k = ((uint64_t{255} << shift) + maxDepth - 1) / maxDepth;
  return DepthScale{static_cast<uint16_t>(k >> 16), static_cast<uint16_t>(k & 0xFFFF), wide};
}

// (d * k) >> 16 = d * high + ((d * low) >> 16), kept as two 16-bit halves: lower = the low half of
// d * high plus the high half of d * low (wrapping), upper = the high half of d * high plus the carry.
// The quotient's low byte is then the low byte of upper (s = 32) or the high byte of lower (s = 24).
// Every step is a 16-bit operation, which vector units do sixteen at a time with AVX2 (picked at load
// time where the processor has it), eight with SSE2. The preview never overlaps the map.
template <bool kWide>
CORVANE_VECTOR_CLONES void scaleDepths(const uint16_t* __restrict depth, uint8_t* __restrict previewPixels,
                                       uint16_t high, uint16_t low) {
  for (std::size_t i = 0; i < kFramePixels; ++i) {
    const uint32_t d = depth[i];
    const uint16_t highOfHigh = static_cast<uint16_t>((d * high) >> 16);
    const uint16_t lowOfHigh = static_cast<uint16_t>(d * high);
    const uint16_t lower = static_cast<uint16_t>(lowOfHigh + static_cast<uint16_t>((d * low) >> 16));
    if (kWide) {
      const uint16_t upper = static_cast<uint16_t>(highOfHigh + (lower < lowOfHigh ? 1 : 0));
      previewPixels[i] = static_cast<uint8_t>(upper);
    } else {
      previewPixels[i] = static_cast<uint8_t>(lower >> 8);
    }
  }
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
  stats.sumX += length * begin + length * (length - 1) / 2;
  stats.sumY += length * y;
  stats.sumZ += rowruns::depthSum(depthRow, begin, end);
  stats.count += length;
}

}  // namespace

void fillDepthPreview(const uint16_t* depth, uint16_t maxDepth, uint8_t* previewPixels) {
  if (maxDepth == 0) {
    std::memset(previewPixels, 0, kFramePixels);
    return;
  }
  const DepthScale scale = depthScaleFor(maxDepth);
  if (scale.wide) {
    scaleDepths<true>(depth, previewPixels, scale.high, scale.low);
  } else {
    scaleDepths<false>(depth, previewPixels, scale.high, scale.low);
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
  rowruns::RunStarts starts;
  for (int y = 0; y < kFrameHeight; ++y) {
    const std::size_t rowStart = static_cast<std::size_t>(y) * kFrameWidth;
    const uint16_t* labelRow = labels + rowStart;
    const uint16_t* depthRow = depth + rowStart;
    rowruns::findRunStarts(labelRow, starts);
    rowruns::forEachRun(starts, [&](int begin, int end) {
      const uint16_t label = labelRow[begin];
      const bool tracked = isTracked(label);
      if (tracked) addRun(stats[label - 1], depthRow, y, begin, end);
      if (userPreview != nullptr) {
        const uint8_t grey = tracked ? static_cast<uint8_t>(kLabelGreyStep * label) : kBackgroundGrey;
        std::memset(userPreview + rowStart + begin, grey, static_cast<std::size_t>(end - begin));
      }
    });
  }
}

}  // namespace corvane
