#include "BackgroundModel.h"

#include <cstdlib>

namespace corvane::people {
namespace {

// kBandBaseMm plus z^2 / 2^18 (3.8e-6 z^2 mm): above a Kinect-class sensor's depth step, which
// grows with the square of the distance (2.9e-6 z^2: 46 mm at 4 m, 160 mm at 7.5 m) and between
// whose levels a still surface flickers.
inline int bandMm(int depthMm) {
  const uint32_t z = static_cast<uint32_t>(depthMm);
  return BackgroundModel::kBandBaseMm + static_cast<int>((z * z) >> 18);
}

}  // namespace

BackgroundModel::BackgroundModel(int width, int height)
    : pixels_(static_cast<size_t>(width) * static_cast<size_t>(height)), candidateMm_(pixels_.size(), 0) {}

void BackgroundModel::update(const uint16_t* depthMm, const uint16_t* previousLabels, uint8_t* foregroundOut) {
  const size_t count = pixels_.size();
  PixelState* pixels = pixels_.data();
  if (learning()) {
    for (size_t i = 0; i < count; ++i) {
      if (depthMm[i] > pixels[i].backgroundMm) pixels[i].backgroundMm = depthMm[i];
      foregroundOut[i] = 0;
    }
    ++frames_;
    return;
  }
  uint16_t* candidate = candidateMm_.data();
  for (size_t i = 0; i < count; ++i) {
    const int z = depthMm[i];
    if (z == 0) {
      foregroundOut[i] = 0;
      continue;
    }
    PixelState pixel = pixels[i];
    const int b = pixel.backgroundMm;
    const int band = bandMm(z);
    const int nearer = b - z;  // how far in front of the background the reading is
    if (b != 0 && nearer <= band) {
      // On the background: refine it by a running mean over about eight frames (integer division
      // leaves sub-8 mm jitter alone), or, when farther, it shows what was hidden: take it.
      pixel.backgroundMm = static_cast<uint16_t>(nearer < -band ? z : b - nearer / 8);
      pixel.candidateAge = 0;
      pixels[i] = pixel;
      foregroundOut[i] = 0;
      continue;
    }
    // Nearer than anything learnt here (no background yet counts as infinitely far).
    uint8_t foreground = 1;
    if (previousLabels != nullptr && previousLabels[i] != 0) {
      pixel.candidateAge = 0;
    } else if (pixel.candidateAge != 0 && std::abs(z - candidate[i]) <= band) {
      if (++pixel.candidateAge >= kAbsorbFrames) {
        pixel.backgroundMm = static_cast<uint16_t>(z);
        pixel.candidateAge = 0;
        foreground = 0;
      }
    } else {
      candidate[i] = static_cast<uint16_t>(z);
      pixel.candidateAge = 1;
    }
    pixels[i] = pixel;
    foregroundOut[i] = foreground;
  }
  ++frames_;
}

}  // namespace corvane::people
