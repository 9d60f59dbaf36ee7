#pragma once
// Kinect-like depth noise applied to an ideal (noise-free) depth frame.
//
// What it does, per pixel, in this order:
// - no reading (0) where the ideal depth is 0, or the pixel lies in the projector's shadow: the
//   projector sits baselineMm to the right of the camera, so a band left of every near object that the
//   projector cannot light has no reading; its width is f * baseline * (1/Znear - 1/Zfar) pixels;
// - holes at object edges: a pixel whose 4-neighbour differs in depth by more than edgeGapRatio of the
//   nearer depth is dropped with probability edgeHoleProbability;
// - mixed depth at object edges: an edge pixel that keeps its reading takes, with probability
//   mixedEdgeProbability, a disparity between its own and its neighbour's across the edge (the
//   matching window saw both surfaces);
// - holes on surfaces that return little light (a surface's dropout probability, which the renderer
//   also raises where a body is seen at a grazing angle, and on hair and dark clothes);
// - speckle on far surfaces: beyond farDropoutFromMm a reading is lost with a chance that grows by
//   farDropoutPerM per metre, drawn anew every frame, so far surfaces flicker;
// - no reading outside [minRangeMm, maxRangeMm];
// - quantisation in disparity: disparity f * baseline / Z gets a uniform jitter of +-jitterPx and is
//   rounded to disparityStepPx, so the depth step grows with the square of the distance (about 12 mm
//   at 2 m, 46 mm at 4 m with the defaults); the jitter is drawn anew every frame, so a still surface
//   flickers between neighbouring steps.
// Deterministic: the random draws come from (seed, frame index) alone.
// Cost: a few passes over the frame, about one vectorised division per pixel (about 1 ms per frame
// on one core; see the benchmark).
// The defaults are measured on real Kinect-class recordings (tools/depth-stats prints both sides).
// Fails: it knows nothing of materials beyond the per-surface dropout, and has no temporal noise
// correlation other than the seed sequence; mixed pixels come only from 4-neighbours, so they are one
// pixel wide.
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
  // Amplitude of the uniform disparity noise before rounding. At 0.075 px (0.6 of a step) a still
  // surface flickers between neighbouring levels: about 40 % of its pixels change from one capture to
  // the next, as measured on real captures 0.25 s apart, by at most two steps.
  double jitterPx = 0.075;
  // A depth jump larger than this fraction of the nearer depth is an object edge (5 %: 100 mm at 2 m,
  // far above the step between neighbouring rows of a floor seen at a grazing angle).
  double edgeGapRatio = 0.05;
  // Chance that a pixel at an object edge has no reading.
  double edgeHoleProbability = 0.4;
  // Chance that an edge pixel with a reading shows a depth between the two surfaces; real depth shows
  // such a pixel at 3 to 10 % of the edges across a row.
  double mixedEdgeProbability = 0.1;
  // Far surfaces lose readings: none at farDropoutFromMm, then farDropoutPerM more per metre (real
  // rooms and corridors lose 2 to 11 % of their pixels beyond 3 m).
  double farDropoutFromMm = 3000;
  double farDropoutPerM = 0.02;
  // People, applied by the renderer as surface dropout. A body surface seen at a grazing angle
  // scatters the pattern away: no dropout up to grazingFromDeg between the view ray and the surface
  // normal, rising with the angle's cosine to grazingDropout at grazingToDeg and beyond (real heads and
  // shoulders lose a band of a few pixels along their outline). For the head and torso, whose shapes
  // are ellipsoids, the angle is taken where they are scaled to a sphere.
  double grazingFromDeg = 60;
  double grazingToDeg = 80;
  double grazingDropout = 0.9;
  // Hair returns little of the pattern: the head's dropout.
  double hairDropout = 0.01;
  // Dark clothes: this share of the people (chosen by the seed) wear them, with this dropout on the
  // torso, arms and legs.
  double darkClothesShare = 0.25;
  double darkClothesDropout = 0.005;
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
  // the random bits of the jitter and of the surface holes.
  std::vector<float> disparity_;
  std::vector<uint8_t> flags_;
  std::vector<uint64_t> jitterWords_;  // a byte per pixel
  std::vector<uint64_t> holeWords_;    // two bytes per pixel
};

// One-off form of DepthNoise::apply, for tests.
void applyDepthNoise(const DepthNoiseParams& params, uint64_t seed, uint32_t frameIndex, const float* idealDepthMm,
                     const float* holeChance, uint16_t* depthOut);

}  // namespace corvane::scene
