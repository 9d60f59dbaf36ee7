#pragma once
// Kinect-like depth noise applied to an ideal (noise-free) depth frame.
//
// What it does, per pixel, in this order:
// - no reading (0) where the ideal depth is 0, or the pixel lies in the projector's shadow: the
//   projector sits baselineMm to the right of the camera, so a band left of every near object that the
//   projector cannot light has no reading; its width is f * baseline * (1/Znear - 1/Zfar) pixels;
// - holes at object edges: a pixel whose 4-neighbour differs in depth by more than edgeGapRatio of the
//   nearer depth is dropped with probability edgeHoleProbability;
// - holes on surfaces that return little light (a surface's dropout probability);
// - no reading outside [minRangeMm, maxRangeMm];
// - quantisation in disparity: disparity f * baseline / Z gets a uniform jitter of +-jitterPx and is
//   rounded to disparityStepPx, so the depth step grows with the square of the distance (about 12 mm
//   at 2 m, 46 mm at 4 m with the defaults).
// Deterministic: the random draws come from (seed, frame index) alone.
// Cost: a few passes over the frame, about one vectorised division per pixel (about 1 ms per frame
// on one core; see the benchmark).
// Fails: it knows nothing of materials beyond the per-surface dropout, and has no temporal noise
// correlation other than the seed sequence.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace corvane::scene {

struct DepthNoiseParams {
  // Off: exact depth rounded to the millimetre; the range limits still hold.
  bool enabled = true;
  // Nearer than this the projected pattern is out of focus: no reading.
  double minRangeMm = 500;
  // Farther than this the pattern is too faint to match: no reading.
  double maxRangeMm = 8000;
  // Distance from the IR camera to the projector, to the right of the camera.
  double baselineMm = 75;
  // Sub-pixel resolution of the disparity match (an eighth of a pixel on a Kinect-class sensor).
  double disparityStepPx = 0.125;
  // Amplitude of the uniform disparity noise before rounding; below half a step, so flat surfaces show
  // a few flickering levels rather than a blur.
  double jitterPx = 0.05;
  // A depth jump larger than this fraction of the nearer depth is an object edge (5 %: 100 mm at 2 m,
  // far above the step between neighbouring rows of a floor seen at a grazing angle).
  double edgeGapRatio = 0.05;
  // Chance that a pixel at an object edge has no reading.
  double edgeHoleProbability = 0.4;
};

// Focal length of the sensor's depth camera, pixels (both axes agree to within 0.1 %).
double focalLengthPx();

class DepthNoise {
 public:
  DepthNoise();

  // Writes the noisy depth of one frame. idealDepthMm: the exact depth of each pixel (0 for nothing);
  // holeChance: each pixel's chance of a hole from the surface it shows (its dropout). Both are
  // kFramePixels long and owned by the caller; depthOut (likewise) is written fully.
  void apply(const DepthNoiseParams& params, uint64_t seed, uint32_t frameIndex, const float* idealDepthMm,
             const float* holeChance, uint16_t* depthOut);

 private:
  // Scratch of one frame, kFramePixels each: disparity in pixels, per-pixel shadow/edge flags, and
  // the random bits of the jitter.
  std::vector<float> disparity_;
  std::vector<uint8_t> flags_;
  std::vector<uint8_t> jitterBits_;
};

// One-off form of DepthNoise::apply, for tests.
void applyDepthNoise(const DepthNoiseParams& params, uint64_t seed, uint32_t frameIndex, const float* idealDepthMm,
                     const float* holeChance, uint16_t* depthOut);

}  // namespace corvane::scene
