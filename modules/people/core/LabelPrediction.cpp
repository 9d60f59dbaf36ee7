/*
 * Predicts the next label map in two passes over the same runs. The first averages each user's
 * pixel positions and updates the motion kept in motion_; the second redraws the runs shifted by
 * that motion into labels_ and depthMm_. Between them the previous prediction is erased through
 * written_, so the buffers start empty for each redraw.
 */
#include "LabelPrediction.h"

#include <algorithm>
#include <cmath>

#include "StepLearning.h"

namespace corvane::people {

LabelPrediction::LabelPrediction(int width, int height)
    : width_(width),
      height_(height),
      labels_(static_cast<size_t>(width) * static_cast<size_t>(height), 0),
      depthMm_(labels_.size(), 0) {}

void LabelPrediction::update(const uint16_t* depthMm, const std::vector<RegionRun>& runs,
                             const std::vector<uint16_t>& idOfRegion) {
  constexpr size_t kColumns = IdentityTracker::kMaxUsers + 1;
  std::array<double, kColumns> sumU{};
  std::array<double, kColumns> sumV{};
  std::array<int64_t, kColumns> count{};
  for (const RegionRun& run : runs) {
    const uint16_t id = idOfRegion[static_cast<size_t>(run.region - 1)];
    if (id == 0 || id >= kColumns) continue;
    const int32_t v = run.start / width_;
    const int32_t u = run.start - v * width_;
    // Sums a whole run's columns at once: start column 10 and length 4 give 4 * 11.5 = 46, which
    // is 10 + 11 + 12 + 13.
    sumU[id] += double(run.length) * (u + (run.length - 1) / 2.0);
    sumV[id] += double(run.length) * v;
    count[id] += run.length;
  }
  std::array<int, kColumns> shiftU{};
  std::array<int, kColumns> shiftV{};
  for (size_t id = 1; id < kColumns; ++id) {
    Motion& m = motion_[id];
    if (count[id] == 0) {
      // One frame without pixels drops the learnt step, so a returning user starts unshifted.
      m = Motion{};
      continue;
    }
    const float u = static_cast<float>(sumU[id] / double(count[id]));
    const float v = static_cast<float>(sumV[id] / double(count[id]));
    // Must come before m.pixels is overwritten, since it compares this count with the last one.
    const bool comparable = m.seen && stepLearning::comparable(float(count[id]), float(m.pixels));
    m.pixels = count[id];
    if (comparable) {
      m.stepU = std::clamp(stepLearning::blend(m.stepU, u - m.centreU), -kMaxStepPx, kMaxStepPx);
      m.stepV = std::clamp(stepLearning::blend(m.stepV, v - m.centreV), -kMaxStepPx, kMaxStepPx);
    }
    m.seen = true;
    m.centreU = u;
    m.centreV = v;
    shiftU[id] = static_cast<int>(std::lround(m.stepU));
    shiftV[id] = static_cast<int>(std::lround(m.stepV));
  }

  for (const RegionRun& run : written_) {
    std::fill_n(labels_.begin() + run.start, run.length, uint16_t{0});
    std::fill_n(depthMm_.begin() + run.start, run.length, uint16_t{0});
  }
  written_.clear();
  for (const RegionRun& run : runs) {
    const uint16_t id = idOfRegion[static_cast<size_t>(run.region - 1)];
    if (id == 0 || id >= kColumns) continue;
    const int32_t v = run.start / width_ + shiftV[id];
    if (v < 0 || v >= height_) continue;
    const int32_t firstU = run.start % width_;
    const int32_t from = std::max(firstU + shiftU[id], 0);
    const int32_t to = std::min(firstU + run.length + shiftU[id], width_);
    const size_t rowStart = static_cast<size_t>(v) * static_cast<size_t>(width_);
    // Records the clipped span, exactly what the next update has to erase.
    if (from < to) written_.push_back({static_cast<int32_t>(rowStart) + from, to - from, 0});
    for (int32_t u = from; u < to; ++u) {
      // Undoes the shift to find the source pixel: with firstU 1 and shift -3, target column 0
      // reads offset 2 of the run.
      const uint16_t z = depthMm[run.start + (u - shiftU[id] - firstU)];
      const size_t target = rowStart + static_cast<size_t>(u);
      // A pixel without a reading may fill an empty target but never displaces a label; at equal
      // depths the earlier run stays.
      if (labels_[target] == 0 || (z != 0 && z < depthMm_[target])) {
        labels_[target] = id;
        depthMm_[target] = z;
      }
    }
  }
}

}  // namespace corvane::people
