#pragma once
// Splits the foreground into connected regions standing in the room.
//
// A foreground pixel takes part when it lies kMinHeightAboveFloorMm to kMaxHeightAboveFloorMm above
// the floor: the floor itself, its noise and the shadows on it stay out, and so does anything on the
// ceiling. Two neighbouring pixels (4-neighbourhood) belong to one region when their depths differ
// by at most kJumpBaseMm plus 1/50 of the depth, so a person one step behind another, or in front of
// a wall, is a region of their own. Connected components by union-find in one raster pass that also
// sums each provisional label's figures; the labels of a component are then merged, renumbered and
// listed as runs.
//
// Cost: two passes over the map; work beyond a comparison only on foreground pixels. Fails to split
// people who touch at the same depth (they are one region) and splits a person whose body is cut in
// two by something in front.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Geometry.h"

namespace corvane::people {

struct Region {
  int32_t pixelCount = 0;
  double sumXMm = 0.0;  // real-world sums, for the centre of mass
  double sumYMm = 0.0;
  double sumZMm = 0.0;
  float areaMm2 = 0.0f;         // real-world area it shows the sensor
  float lowestMm = 0.0f;        // height of its lowest pixel above the floor
  float highestMm = 0.0f;       // height of its highest pixel above the floor
  float leftMm = 0.0f;          // real-world x extent
  float rightMm = 0.0f;
  // Pixels with something right below that hides them (legs behind a sofa), counted only where the
  // lowest pixel is too high for feet (PersonShape::countHiddenBelow).
  int32_t hiddenBelowPixels = 0;
  // Pixels with someone nearer right above that hides them (a person in a back row seen between the
  // people in front), counted only on regions too small to be a person in full
  // (PersonShape::countHiddenAbove).
  int32_t hiddenAbovePixels = 0;

  Vec3 centreOfMass() const {
    const double n = pixelCount > 0 ? pixelCount : 1;
    return {static_cast<float>(sumXMm / n), static_cast<float>(sumYMm / n), static_cast<float>(sumZMm / n)};
  }
};

// Consecutive pixels of one row that belong to one region: the region's pixels as a few thousand
// runs, so later steps touch only them.
struct RegionRun {
  int32_t start;   // pixel index
  int32_t length;
  int32_t region;  // region index + 1
};

class Segmenter {
 public:
  explicit Segmenter(const Projection& projection);

  // regionOfPixel (width x height, caller-owned) receives the region index + 1 of each pixel, 0 for
  // none; regions receives the regions' figures, in the raster order of their first pixel, and runs
  // the regions' pixels in raster order.
  void segment(const uint16_t* depthMm, const uint8_t* foreground, const Plane& floor,
               std::vector<Region>& regions, std::vector<RegionRun>& runs, int32_t* regionOfPixel);

  // Above the floor's depth noise at 4 m (about 25 mm) with room to spare; costs a person only the
  // soles of their shoes.
  static constexpr float kMinHeightAboveFloorMm = 60.0f;
  // Above a tall adult's raised hands, below most ceilings.
  static constexpr float kMaxHeightAboveFloorMm = 2600.0f;
  // Neighbours on one body differ by the depth noise and the body's curve; two people one behind
  // the other differ by at least a body's depth (250 mm).
  static constexpr int kJumpBaseMm = 40;
  // Adds to counts[label] the pixels of [start, start + length) whose earlier label is at most
  // maxLabel and that kept their surface (every such pixel when depthMm or earlierDepthMm is null).
  // A run of one label is counted in a register, as most runs lie on one user.
  static void countKeptLabels(const uint16_t* earlierLabels, const uint16_t* depthMm, const uint16_t* earlierDepthMm,
                              int32_t start, int32_t length, uint16_t maxLabel, int32_t* counts) {
    uint16_t current = 0;
    int32_t pending = 0;
    for (int32_t i = start; i < start + length; ++i) {
      const uint16_t label = earlierLabels[i];
      if (label > maxLabel) continue;
      if (depthMm != nullptr && earlierDepthMm != nullptr && !keptSurface(depthMm[i], earlierDepthMm[i])) continue;
      if (label != current) {
        counts[current] += pending;
        current = label;
        pending = 0;
      }
      ++pending;
    }
    counts[current] += pending;
  }
  // What lies right below a region's pixel (past the gap without readings that a Kinect-class
  // sensor leaves along a depth edge, up to kHidingGapRows) hides the rest of the body when it is
  // background no farther than kHidingStepMm behind the pixel (the back or the seat of a sofa, a
  // table), or something in front of the background more than kHidingStepMm nearer (someone in
  // front). A wall or the floor far behind does not hide anything, nor does the body itself. Rows without any reading below
  // hide it too: the legs of someone at the far end of the range lie beyond it.
  static constexpr int kHidingStepMm = 200;
  static constexpr int kHidingGapRows = 8;
  // Whether pixel i of a map width wide, rowsBelow rows above its bottom row, has something hiding
  // what is under it.
  static bool hiddenBelow(const uint16_t* depthMm, const uint8_t* foreground, size_t i, int rowsBelow, int width) {
    const int z = depthMm[i];
    if (rowsBelow < kHidingGapRows) return false;
    for (int k = 1; k <= kHidingGapRows; ++k) {
      const size_t j = i + static_cast<size_t>(k) * static_cast<size_t>(width);
      if (foreground[j] != 0) return depthMm[j] + kHidingStepMm < z;
      if (depthMm[j] != 0) return depthMm[j] <= z + kHidingStepMm;
    }
    return true;
  }
  // Whether pixel i of a map width wide, rowsAbove rows below its top row, has something in front
  // right above it that hides what is over it.
  static bool hiddenAbove(const uint16_t* depthMm, const uint8_t* foreground, size_t i, int rowsAbove, int width) {
    const int z = depthMm[i];
    for (int k = 1; k <= std::min(kHidingGapRows, rowsAbove); ++k) {
      const size_t j = i - static_cast<size_t>(k) * static_cast<size_t>(width);
      if (foreground[j] != 0) return depthMm[j] != 0 && depthMm[j] + kHidingStepMm < z;
      if (depthMm[j] != 0) return false;
    }
    return false;
  }
  // The largest depth difference in mm between neighbours on one surface at depth zMm.
  static int sameSurfaceStepMm(int zMm) { return kJumpBaseMm + zMm / 50; }
  // Whether a pixel shows the surface it showed in an earlier frame (both with a reading): what moved
  // over it, or away from it, changed its depth by more than a step.
  static bool keptSurface(int zMm, int earlierZMm) {
    return zMm != 0 && earlierZMm != 0 && std::abs(zMm - earlierZMm) <= sameSurfaceStepMm(zMm);
  }

 private:
  int32_t find(int32_t label);
  void unite(int32_t a, int32_t b);

  const Projection& projection_;
  std::vector<float> heightPerDepthColumn_;  // per column and per row: height = z * (column + row) + d
  std::vector<float> heightPerDepthRow_;
  std::vector<int32_t> parent_;     // union-find forest over provisional labels, 0 unused
  std::vector<Region> partial_;     // figures per provisional label
  std::vector<int32_t> regionOf_;   // provisional label -> region index + 1
  std::vector<RegionRun> provisionalRuns_;  // pass 1's runs, of provisional labels
};

}  // namespace corvane::people
