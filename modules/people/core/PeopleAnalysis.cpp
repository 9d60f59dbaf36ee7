/*
 * Runs the stages on one depth frame in a fixed order, each reading what earlier ones left in
 * shared members. The plan view and cellOfPixel_ link floor cells to pixels, and placed_ carries
 * tracks from the tracker to the labeller and on into the next frame.
 */
#include "PeopleAnalysis.h"

#include <algorithm>

namespace corvane::people {

PeopleAnalysis::PeopleAnalysis(const CameraModel& camera, const AnalysisTuning& tuning)
    : tuning_(tuning),
      projection_(camera),
      floorFinder_(projection_, tuning_.floor),
      ceilingFinder_(projection_, tuning_.ceiling),
      planViewBuilder_(projection_, tuning_.planView),
      staticCells_(tuning_.staticCells),
      personFinder_(tuning_.finder),
      tracker_(tuning_.tracker),
      labeller_(projection_, tuning_.labeller),
      cellOfPixel_(static_cast<size_t>(projection_.pixelCount()), -1) {}

void PeopleAnalysis::analyze(const uint16_t* depthMm, int64_t timestampUs, uint16_t* labelsOut) {
  floorFinder_.update(depthMm, timestampUs);
  // Without a floor the outputs are emptied too, so callers don't see the last frame's users.
  if (!floorFinder_.floor()) {
    std::fill(labelsOut, labelsOut + cellOfPixel_.size(), uint16_t{0});
    tracker_.clear();
    staticCells_.clear();
    ceilingFinder_.clear();
    placed_.clear();
    candidates_.clear();
    users_.clear();
    return;
  }
  ceilingFinder_.update(depthMm, *floorFinder_.floor());
  planViewBuilder_.build(depthMm, *floorFinder_.floor(), view_, cellOfPixel_.data(), ceilingFinder_.lowestMm());
  // Runs before tracker_.update, so placed_ still holds the previous frame's tracks here.
  staticCells_.update(view_, placed_, timestampUs);
  personFinder_.find(view_, candidates_);
  tracker_.update(candidates_, view_, timestampUs, placed_);
  labeller_.label(view_, placed_, tracker_.unclaimed(), cellOfPixel_.data(), depthMm, *floorFinder_.floor(), labelsOut, users_);
  for (const PlacedTrack& t : placed_) {
    const bool shown = std::any_of(users_.begin(), users_.end(), [&](const TrackedUser& u) { return u.id == t.id; });
    // A placed track that ended up without an entry in users_ is reported back to the tracker.
    if (!shown) tracker_.hide(t.id);
  }
}

}  // namespace corvane::people
