#pragma once
// Finds a low ceiling above the floor, so that the plan view leaves its readings out.
//
// A ceiling is a level surface over the whole room: seen from the sensor it gives many readings in
// one thin band of heights, above anyone's head. Per frame the depth map is sampled on a grid
// (every sampleStepPx pixels) and the heights above the floor counted from minCeilingMm up, in bins
// of binMm; the band of bandMm holding the most samples is the ceiling when it holds at least
// minViewShare of the samples with a reading and minPeakRatio times as many as the band below.
// The ceiling found last is kept until another is found (it moves only with the sensor or the
// floor).
//
// Why: a room's ceiling 2.4 to 2.6 m up lies within the heights the plan view keeps for raised
// hands; its noisy readings top every cell under it higher than anyone, which makes each such cell
// structure (a wall) and nobody's, and people under it lose their pixels.
// Knobs: CeilingTuning. Cost: one pass over 4 800 samples.
// Fails for a ceiling that shows in less than minViewShare of the view (a sensor looking down
// sees little of it, and then it hardly matters), and takes a large level surface at that height
// (the top of a tall shelf filling the view) for one.
#include <cstdint>
#include <optional>
#include <vector>

#include "Geometry.h"
#include "Vocabulary.h"

namespace corvane::people {

struct CeilingTuning {
  // 80 x 60 samples of a 640 x 480 map.
  float sampleStepPx = 8.0f;
  // Ceilings are 2.2 m up or more; a tall adult's head is lower.
  float minCeilingMm = 2200.0f;
  float maxCeilingMm = 4500.0f;
  // The readings of a level ceiling seen at a grazing angle lie within 100 mm in height (its depth
  // noise moves them mostly along the line of sight).
  float binMm = 25.0f;
  float bandMm = 100.0f;
  // A ceiling in view shows in a few percent of the view at least; a lamp or the top of a door frame
  // shows in less.
  float minViewShare = 0.02f;
  // Walls give about as many readings in every band of heights; a ceiling's band holds three times
  // as many as the band below it, and more.
  float minPeakRatio = 3.0f;
};

class CeilingFinder {
 public:
  CeilingFinder(const Projection& projection, const CeilingTuning& tuning) : projection_(projection), tuning_(tuning) {}

  // Looks for the ceiling in this frame; floor is the floor the heights are measured from.
  void update(const uint16_t* depthMm, const Plane& floor);
  // The height above the floor of the lowest ceiling reading kept, if a ceiling was found.
  std::optional<float> lowestMm() const { return lowestMm_; }
  void clear() { lowestMm_.reset(); }

 private:
  const Projection& projection_;
  CeilingTuning tuning_;
  std::vector<uint32_t> bins_;
  std::optional<float> lowestMm_;
};

}  // namespace corvane::people
