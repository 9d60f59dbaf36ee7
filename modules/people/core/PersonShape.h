#pragma once
// Whether a region, on its own, looks like a person standing on the floor: the test a region must
// pass to become a new user. A region that continues a known user needs far less (see
// IdentityTracker), so a partly hidden person stays a user.
//
// Knobs: the region shows the sensor at least kMinAreaMm2 (a child's torso); its top is kMinTopMm to
// kMaxTopMm above the floor (a small child's head, above the back of a chair, up to a tall adult with raised arms); its lowest
// pixel is at most kMaxLowestMm above the floor (feet or legs reach down to it), or at most
// kMaxHiddenLowestMm when at least kMinHiddenBelowPixels of its pixels have something hiding what
// is under them (legs behind a sofa or a table, or beyond the depth range); it is at most kMaxWidthMm wide (two people side
// by side, but not a wall). Pieces seen around someone in front need only kMinAreaInPiecesMm2 together,
// and so does a region hidden from above by someone nearer along a row of its top, whose top need
// only be kMinHiddenTopMm high (their shins under the people in front).
// Fails for someone sitting or lying, for two
// people who come in touching each other (too wide, or one region for both), and for anything tall
// and narrow that is put down while the module runs (a coat stand).
#include <cstdint>
#include <vector>

#include "Segmenter.h"

namespace corvane::people {

struct PersonShape {
  static constexpr float kMinAreaMm2 = 100000.0f;
  static constexpr float kMinTopMm = 1000.0f;
  static constexpr float kMaxTopMm = 2500.0f;
  static constexpr float kMaxLowestMm = 350.0f;
  static constexpr float kMaxWidthMm = 1500.0f;
  // A person seen from the chest up, over a sofa or a table or at the far end of the range; a row of
  // pixels along a body's width.
  static constexpr float kMaxHiddenLowestMm = 1200.0f;
  static constexpr int32_t kMinHiddenBelowPixels = 8;

  // Counts Region::hiddenBelowPixels of the regions whose lowest pixel is too high for feet but low
  // enough for hidden legs (depthMm and foreground are width x height maps, runs the regions' pixels).
  static void countHiddenBelow(const uint16_t* depthMm, const uint8_t* foreground, int width, int height,
                               const std::vector<RegionRun>& runs, std::vector<Region>& regions) {
    for (const RegionRun& run : runs) {
      Region& r = regions[static_cast<size_t>(run.region - 1)];
      if (r.lowestMm <= kMaxLowestMm || r.lowestMm > kMaxHiddenLowestMm) continue;
      const int rowsBelow = height - 1 - run.start / width;
      for (int32_t i = run.start; i < run.start + run.length; ++i) {
        r.hiddenBelowPixels += Segmenter::hiddenBelow(depthMm, foreground, static_cast<size_t>(i), rowsBelow, width);
      }
    }
  }

  // A person in a back row shows a head above the people in front and legs below them: together
  // at least the area of a head and a shin each (300 cm^2 at 6 m), as pieces that stand together.
  static constexpr float kMinAreaInPiecesMm2 = 30000.0f;

  // Someone standing behind the people in front, whose top and legs show between them: a row of
  // pixels along their top is hidden by someone nearer.
  static constexpr int32_t kMinHiddenAbovePixels = 8;

  // Counts Region::hiddenAbovePixels of the regions that could be a person partly hidden from above:
  // too small to be one in full, big enough for someone seen between the people in front.
  static void countHiddenAbove(const uint16_t* depthMm, const uint8_t* foreground, int width,
                               const std::vector<RegionRun>& runs, std::vector<Region>& regions) {
    for (const RegionRun& run : runs) {
      Region& r = regions[static_cast<size_t>(run.region - 1)];
      if (r.areaMm2 >= kMinAreaMm2 || r.areaMm2 < kMinAreaInPiecesMm2) continue;
      const int rowsAbove = run.start / width;
      for (int32_t i = run.start; i < run.start + run.length; ++i) {
        r.hiddenAbovePixels += Segmenter::hiddenAbove(depthMm, foreground, static_cast<size_t>(i), rowsAbove, width);
      }
    }
  }

  // Of someone hidden from above, the shins may be all that shows under the people in front.
  static constexpr float kMinHiddenTopMm = 250.0f;

  static bool looksLikePerson(const Region& region) {
    if (region.hiddenAbovePixels >= kMinHiddenAbovePixels) {
      return hasPersonShape(region, kMinAreaInPiecesMm2, kMinHiddenTopMm);
    }
    return hasPersonShape(region, kMinAreaMm2, kMinTopMm);
  }
  // Whether pieces that stand together on the floor, summed up in one region, look like a person.
  static bool piecesLookLikePerson(const Region& together) {
    return hasPersonShape(together, kMinAreaInPiecesMm2, kMinTopMm);
  }

 private:
  static bool hasPersonShape(const Region& region, float minAreaMm2, float minTopMm) {
    return region.areaMm2 >= minAreaMm2 && region.highestMm >= minTopMm && region.highestMm <= kMaxTopMm &&
           (region.lowestMm <= kMaxLowestMm ||
            (region.lowestMm <= kMaxHiddenLowestMm && region.hiddenBelowPixels >= kMinHiddenBelowPixels)) &&
           region.rightMm - region.leftMm <= kMaxWidthMm;
  }
};

}  // namespace corvane::people
