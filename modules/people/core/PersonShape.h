#pragma once
// Whether a region, on its own, looks like a person standing on the floor: the test a region must
// pass to become a new user. A region that continues a known user needs far less (see
// IdentityTracker), so a partly hidden person stays a user.
//
// Knobs: the region shows the sensor at least kMinAreaMm2 (a child's torso); its top is kMinTopMm to
// kMaxTopMm above the floor (a small child's head, above the back of a chair, up to a tall adult with raised arms); its lowest
// pixel is at most kMaxLowestMm above the floor (feet or legs reach down to it); it is at most
// kMaxWidthMm wide (two people side by side, but not a wall).
// Fails for a person whose legs are hidden (behind a table), for someone sitting or lying, for two
// people who come in touching each other (too wide, or one region for both), and for anything tall
// and narrow that is put down while the module runs (a coat stand).
#include "Segmenter.h"

namespace corvane::people {

struct PersonShape {
  static constexpr float kMinAreaMm2 = 100000.0f;
  static constexpr float kMinTopMm = 1000.0f;
  static constexpr float kMaxTopMm = 2500.0f;
  static constexpr float kMaxLowestMm = 350.0f;
  static constexpr float kMaxWidthMm = 1500.0f;

  static bool looksLikePerson(const Region& region) {
    return region.areaMm2 >= kMinAreaMm2 && region.highestMm >= kMinTopMm && region.highestMm <= kMaxTopMm &&
           region.lowestMm <= kMaxLowestMm && region.rightMm - region.leftMm <= kMaxWidthMm;
  }
};

}  // namespace corvane::people
