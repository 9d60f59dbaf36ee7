#include "BackgroundModel.h"

#include <cstdlib>

namespace corvane::people {
namespace {

inline int bandMm(int depthMm) { return BackgroundModel::kBandBaseMm + (depthMm >> 6); }

}  // namespace

BackgroundModel::BackgroundModel(int width, int height)
    : backgroundMm_(static_cast<size_t>(width) * static_cast<size_t>(height), 0),
      candidateMm_(backgroundMm_.size(), 0),
      candidateAge_(backgroundMm_.size(), 0) {}

void BackgroundModel::update(const uint16_t* depthMm, const uint16_t* previousLabels, uint8_t* foregroundOut) {
  const size_t count = backgroundMm_.size();
  uint16_t* background = backgroundMm_.data();
  if (learning()) {
    for (size_t i = 0; i < count; ++i) {
      if (depthMm[i] > background[i]) background[i] = depthMm[i];
      foregroundOut[i] = 0;
    }
    ++frames_;
    return;
  }
  uint16_t* candidate = candidateMm_.data();
  uint16_t* age = candidateAge_.data();
  for (size_t i = 0; i < count; ++i) {
    const int z = depthMm[i];
    uint8_t foreground = 0;
    if (z != 0) {
      const int b = background[i];
      const int band = bandMm(z);
      if (b == 0 || z < b - band) {
        // Nearer than anything learnt here (no background yet counts as infinitely far).
        foreground = 1;
        if (previousLabels != nullptr && previousLabels[i] != 0) {
          age[i] = 0;
        } else if (age[i] != 0 && std::abs(z - candidate[i]) <= band) {
          if (++age[i] >= kAbsorbFrames) {
            background[i] = static_cast<uint16_t>(z);
            age[i] = 0;
            foreground = 0;
          }
        } else {
          candidate[i] = static_cast<uint16_t>(z);
          age[i] = 1;
        }
      } else {
        age[i] = 0;
        if (z > b + band) {
          background[i] = static_cast<uint16_t>(z);
        } else {
          // Running mean over about eight frames; integer division leaves sub-8 mm jitter alone.
          background[i] = static_cast<uint16_t>(b + (z - b) / 8);
        }
      }
    }
    foregroundOut[i] = foreground;
  }
  ++frames_;
}

}  // namespace corvane::people
