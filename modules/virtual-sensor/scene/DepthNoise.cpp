#include "DepthNoise.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "SensorGeometry.h"

namespace corvane::scene {
namespace {

uint64_t splitMix64(uint64_t x) {
  x += 0x9e3779b97f4a7c15ULL;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

// xorshift64*: fast, and good enough for per-pixel noise.
class PixelRandom {
 public:
  PixelRandom(uint64_t seed, uint32_t frameIndex)
      : state_(splitMix64(seed ^ splitMix64(frameIndex + 0x5851f42d4c957f2dULL)) | 1) {}
  uint64_t next() {
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return state_ * 0x2545f4914f6cdd1dULL;
  }
  // Uniform in [0, 1), 24 bits.
  float uniform() { return static_cast<float>(next() >> 40) * 0x1.0p-24f; }

 private:
  uint64_t state_;
};

// Fills out[0..count) (count a multiple of 4) with random 64-bit words from four xorshift64* streams
// run side by side: one stream is a serial chain of shifts, and four keep the processor busy.
void fillRandom(uint64_t seed, uint32_t frameIndex, uint64_t* out, std::size_t count) {
  uint64_t state[4];
  for (int k = 0; k < 4; ++k) state[k] = splitMix64(seed ^ splitMix64(frameIndex * 4ULL + k + 0x5851f42d4c957f2dULL)) | 1;
  for (std::size_t i = 0; i < count; i += 4) {
    for (int k = 0; k < 4; ++k) {
      uint64_t x = state[k];
      x ^= x >> 12;
      x ^= x << 25;
      x ^= x >> 27;
      state[k] = x;
      out[i + k] = x * 0x2545f4914f6cdd1dULL;
    }
  }
}

// An object edge between two pixels, compared in disparity (proportional to 1/Z): a depth gap of ratio
// r of the nearer depth is a disparity gap of r / (1 + r) of the larger disparity. No edge where either
// pixel shows nothing (disparity 0).
inline uint8_t isEdge(float a, float b, float ratio) {
  const float larger = a > b ? a : b;
  return static_cast<uint8_t>((a > 0) & (b > 0) & (std::fabs(a - b) > ratio * larger));
}

uint16_t toMillimetres(float z) { return static_cast<uint16_t>(std::min(z + 0.5f, 65535.0f)); }

// Rows whose shadow scans run side by side: each scan is a serial chain of minimums, and eight
// independent chains keep the processor busy.
constexpr int kScanRows = 8;
static_assert(kFrameHeight % kScanRows == 0 && kFramePixels % 16 == 0, "frame splits evenly");

// Sets the disparity of every pixel in the projector's shadow to 0 (no reading).
void removeShadows(float* disparity) {
  // The projector lights pixel u from projector column u - disparity. Walking from the right, a pixel
  // whose projector column lies right of the leftmost one seen so far (a surface nearer the projector)
  // is in that surface's shadow. Pixels that show nothing have column u, which never shadows anything.
  for (int v0 = 0; v0 < kFrameHeight; v0 += kScanRows) {
    // Where the projector column never falls back from one pixel to the next (a disparity drop of at
    // most one pixel), the columns only grow to the right and nothing is in shadow: skip the scan.
    // (A count of comparisons rather than a running maximum, which the compiler would not vectorise.)
    int drops = 0;
    const float* rows = disparity + static_cast<std::size_t>(v0) * kFrameWidth;
    for (int i = 0; i + 1 < kScanRows * kFrameWidth; ++i) drops += rows[i] - rows[i + 1] > 1.0f ? 1 : 0;
    if (drops == 0) continue;
    float minColumn[kScanRows];
    std::fill(minColumn, minColumn + kScanRows, std::numeric_limits<float>::infinity());
    for (int u = kFrameWidth - 1; u >= 0; --u) {
      for (int r = 0; r < kScanRows; ++r) {
        float& d = disparity[static_cast<std::size_t>(v0 + r) * kFrameWidth + u];
        const float column = static_cast<float>(u) - d;
        d = column > minColumn[r] ? 0.0f : d;
        minColumn[r] = std::min(minColumn[r], column);
      }
    }
  }
}

// Sets flags[i] to 1 where pixel i is next to an object edge, else 0.
void markEdges(const float* disparity, uint8_t* flags, float ratio) {
  uint8_t rightEdge[kFrameWidth + 1] = {};  // rightEdge[u + 1]: between u and u + 1; [0] spare
  uint8_t downEdge[kFrameWidth];
  uint8_t upEdge[kFrameWidth] = {};
  for (int v = 0; v < kFrameHeight; ++v) {
    const float* d = disparity + static_cast<std::size_t>(v) * kFrameWidth;
    uint8_t* f = flags + static_cast<std::size_t>(v) * kFrameWidth;
    for (int u = 0; u + 1 < kFrameWidth; ++u) rightEdge[u + 1] = isEdge(d[u], d[u + 1], ratio);
    rightEdge[kFrameWidth] = 0;
    if (v + 1 < kFrameHeight) {
      for (int u = 0; u < kFrameWidth; ++u) downEdge[u] = isEdge(d[u], d[u + kFrameWidth], ratio);
    } else {
      std::fill(downEdge, downEdge + kFrameWidth, 0);
    }
    for (int u = 0; u < kFrameWidth; ++u) {
      f[u] = static_cast<uint8_t>(rightEdge[u] | rightEdge[u + 1] | upEdge[u] | downEdge[u]);
    }
    std::copy(downEdge, downEdge + kFrameWidth, upEdge);
  }
}

// The reading of an edge pixel whose matching window saw both surfaces: a disparity a fraction mix
// (0.2 to 0.8) of the way from its own surface to the farthest-apart 4-neighbour's, quantised.
uint16_t mixedReading(const float* ideal, std::size_t i, float mix, float fb, float levelsPerPx, float minRange,
                      float maxRange) {
  const int u = static_cast<int>(i % kFrameWidth), v = static_cast<int>(i / kFrameWidth);
  const float own = ideal[i];
  float other = own;
  auto consider = [&](std::size_t j) {
    if (ideal[j] > 0 && std::fabs(ideal[j] - own) > std::fabs(other - own)) other = ideal[j];
  };
  if (u > 0) consider(i - 1);
  if (u + 1 < kFrameWidth) consider(i + 1);
  if (v > 0) consider(i - kFrameWidth);
  if (v + 1 < kFrameHeight) consider(i + kFrameWidth);
  const float t = 0.2f + 0.6f * mix;
  const float disparity = (1 - t) * fb / own + t * fb / other;
  const float level = std::round(disparity * levelsPerPx);
  const float z = fb * levelsPerPx / std::max(level, 0.5f);
  return z >= minRange && z <= maxRange && level >= 1 ? toMillimetres(z) : 0;
}

}  // namespace

double focalLengthPx() { return kFrameWidth / (2.0 * std::tan(kHorizontalFovRad / 2.0)); }

DepthNoise::DepthNoise()
    : disparity_(kFramePixels), flags_(kFramePixels), jitterWords_(kFramePixels / 8), holeWords_(kFramePixels / 4) {}

void DepthNoise::apply(const DepthNoiseParams& params, uint64_t seed, uint32_t frameIndex, const float* idealDepthMm,
                       const float* holeChance, uint16_t* depthOut) {
  const float minRange = static_cast<float>(params.minRangeMm);
  const float maxRange = static_cast<float>(params.maxRangeMm);
  if (!params.enabled) {
    for (std::size_t i = 0; i < kFramePixels; ++i) {
      const float z = idealDepthMm[i];
      depthOut[i] = z > 0 && z >= minRange && z <= maxRange ? toMillimetres(z) : 0;
    }
    return;
  }
  const float fb = static_cast<float>(focalLengthPx() * params.baselineMm);  // disparity (px) x depth (mm)
  const float levelsPerPx = static_cast<float>(1.0 / params.disparityStepPx);
  const float edgeHole = static_cast<float>(params.edgeHoleProbability);
  // Jitter in levels per unit of an 8-bit random number, centred on 0; + 0.5 rounds to the nearest level.
  const float jitterLevels = static_cast<float>(params.jitterPx) * levelsPerPx;
  const float jitterScale = 2.0f * jitterLevels / 255.0f;
  const float jitterOffset = 0.5f - jitterLevels;
  const float depthTimesLevel = fb * levelsPerPx;  // depth (mm) x disparity level

  float* disparity = disparity_.data();
  uint8_t* flags = flags_.data();
  const float nothing = std::numeric_limits<float>::infinity();  // fb / infinity = 0
  for (std::size_t i = 0; i < kFramePixels; ++i) disparity[i] = fb / (idealDepthMm[i] > 0 ? idealDepthMm[i] : nothing);
  // Edges are those of the surfaces themselves, so they are found before the shadows are cut out.
  markEdges(disparity, flags, static_cast<float>(params.edgeGapRatio / (1.0 + params.edgeGapRatio)));
  removeShadows(disparity);

  // Jitter and holes draw from two streams, so turning holes on or off leaves the jitter alone: an
  // 8-bit random number per pixel for the jitter, a 16-bit one for the surface holes (dropout and far
  // speckle), read as bytes of the random words.
  PixelRandom holeRandom(~seed, frameIndex);
  fillRandom(seed, frameIndex, jitterWords_.data(), jitterWords_.size());
  fillRandom(~seed, frameIndex, holeWords_.data(), holeWords_.size());
  const uint8_t* jitterBits = reinterpret_cast<const uint8_t*>(jitterWords_.data());
  const uint8_t* holeBytes = reinterpret_cast<const uint8_t*>(holeWords_.data());
  const float farFrom = static_cast<float>(params.farDropoutFromMm);
  const float farPerMm = static_cast<float>(params.farDropoutPerM / 1000.0);
  // Written with plain arithmetic and bitwise tests so that the compiler vectorises it.
  for (std::size_t i = 0; i < kFramePixels; ++i) {
    const float level = static_cast<float>(
        static_cast<int>(disparity[i] * levelsPerPx + jitterOffset + jitterScale * static_cast<float>(jitterBits[i])));
    const float z = depthTimesLevel / std::max(level, 0.5f);
    const float chance = holeChance[i] + std::max(idealDepthMm[i] - farFrom, 0.0f) * farPerMm;
    const float holeDraw = static_cast<float>(holeBytes[2 * i] | (holeBytes[2 * i + 1] << 8));
    const bool reading = (disparity[i] > 0) & (level >= 1.0f) & (z >= minRange) & (z <= maxRange) &
                         (holeDraw >= chance * 65536.0f);
    depthOut[i] = static_cast<uint16_t>(static_cast<int>(reading ? std::min(z + 0.5f, 65535.0f) : 0.0f));
  }
  // Edge holes and mixed pixels are rare: look at the pixels one by one only in blocks with an edge.
  const float mixedEdge = static_cast<float>(params.mixedEdgeProbability);
  constexpr std::size_t kBlock = 16;
  for (std::size_t b = 0; b < kFramePixels; b += kBlock) {
    bool any = false;
    for (std::size_t i = b; i < b + kBlock; ++i) any |= flags[i] != 0;
    if (!any) continue;
    for (std::size_t i = b; i < b + kBlock; ++i) {
      if (depthOut[i] == 0 || !flags[i]) continue;
      if (holeRandom.uniform() < edgeHole) {
        depthOut[i] = 0;
      } else if (holeRandom.uniform() < mixedEdge) {
        depthOut[i] = mixedReading(idealDepthMm, i, holeRandom.uniform(), fb, levelsPerPx, minRange, maxRange);
      }
    }
  }
}

void applyDepthNoise(const DepthNoiseParams& params, uint64_t seed, uint32_t frameIndex, const float* idealDepthMm,
                     const float* holeChance, uint16_t* depthOut) {
  DepthNoise noise;
  noise.apply(params, seed, frameIndex, idealDepthMm, holeChance, depthOut);
}

}  // namespace corvane::scene
