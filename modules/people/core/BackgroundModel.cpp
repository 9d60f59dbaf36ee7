#include "BackgroundModel.h"

#include <algorithm>
#include <cstdlib>

#include "ByteScan.h"

// The first pass is worth twice as much with AVX2 on x86-64; other machines get the baseline build.
#if defined(__x86_64__) && defined(__GNUC__)
#define CORVANE_PEOPLE_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define CORVANE_PEOPLE_VECTOR_CLONES
#endif

namespace corvane::people {
namespace {

// kBandBaseMm plus z^2 / 2^18 (3.8e-6 z^2 mm): above a Kinect-class sensor's depth step, which
// grows with the square of the distance (2.9e-6 z^2: 46 mm at 4 m, 160 mm at 7.5 m) and between
// whose levels a still surface flickers.
inline int bandMm(int depthMm) {
  const uint32_t z = static_cast<uint32_t>(depthMm);
  return BackgroundModel::kBandBaseMm + static_cast<int>((z * z) >> 18);
}

// Pass 1 of an update, the same few operations on every pixel, without a branch, so that the
// compiler vectorises it: a reading on the background refines it by a running mean over about eight
// frames (integer division leaves sub-8 mm jitter alone) or, when farther, shows what was hidden and
// is taken; anything nearer is marked foreground (no background yet counts as infinitely far).
// Pixels without a reading stay as they are. The buffers never overlap.
CORVANE_PEOPLE_VECTOR_CLONES void firstPass(const uint16_t* __restrict depthMm, uint16_t* __restrict background, uint16_t* __restrict age,
               uint8_t* __restrict foregroundOut, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const int z = depthMm[i];
    const int b = background[i];
    const int band = bandMm(z);
    const int nearer = b - z;  // how far in front of the background the reading is
    const int seen = z != 0;
    const int onBackground = seen & (b != 0) & (nearer <= band);
    const int farther = nearer < -band;
    const int refined = farther * z + (1 - farther) * (b - nearer / 8);
    background[i] = static_cast<uint16_t>(onBackground * refined + (1 - onBackground) * b);
    age[i] = static_cast<uint16_t>((1 - onBackground) * age[i]);
    foregroundOut[i] = static_cast<uint8_t>(seen & (1 - onBackground));
  }
}

}  // namespace

BackgroundModel::BackgroundModel(int width, int height)
    : backgroundMm_(static_cast<size_t>(width) * static_cast<size_t>(height), 0),
      candidateAge_(backgroundMm_.size(), 0),
      candidateMm_(backgroundMm_.size(), 0) {}

void BackgroundModel::update(const uint16_t* depthMm, const uint16_t* previousLabels, uint8_t* foregroundOut) {
  const size_t count = backgroundMm_.size();
  uint16_t* background = backgroundMm_.data();
  if (learning()) {
    for (size_t i = 0; i < count; ++i) {
      background[i] = std::max(background[i], depthMm[i]);
      foregroundOut[i] = 0;
    }
    ++frames_;
    return;
  }

  firstPass(depthMm, background, candidateAge_.data(), foregroundOut, count);

  // Pass 2, foreground pixels only: what stays still long enough on a pixel that carried no user is
  // put-down furniture and becomes background.
  uint16_t* age = candidateAge_.data();
  uint16_t* candidate = candidateMm_.data();
  for (size_t i = nextNonZero(foregroundOut, 0, count); i < count; i = nextNonZero(foregroundOut, i + 1, count)) {
    const int z = depthMm[i];
    if (previousLabels != nullptr && previousLabels[i] != 0) {
      age[i] = 0;
    } else if (age[i] != 0 && std::abs(z - candidate[i]) <= bandMm(z)) {
      if (++age[i] >= kAbsorbFrames) {
        background[i] = static_cast<uint16_t>(z);
        age[i] = 0;
        foregroundOut[i] = 0;
      }
    } else {
      candidate[i] = static_cast<uint16_t>(z);
      age[i] = 1;
    }
  }
  ++frames_;
}

}  // namespace corvane::people
