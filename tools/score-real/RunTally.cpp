/*
 * Turns a stream of label maps into frame records, id events and cost figures. addFrame compares
 * each frame's sorted ids with the list kept from the call before, so frames must arrive in
 * playback order. Counts and floor errors build up in totals_; the id list and the time figures
 * are worked out in summary, which leaves the tally unchanged.
 */
#include "RunTally.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "SceneScorer.h"

namespace corvane::realdepth {

// One slot for each uint16_t value, so a label can index the tables without a range check.
constexpr size_t kLabelValues = 65536;

RunTally::RunTally(int width, int height, std::optional<Plane> estimatedFloor)
    : pixels_(static_cast<size_t>(width) * static_cast<size_t>(height)),
      estimatedFloor_(estimatedFloor),
      present_(kLabelValues, 0),
      everSeen_(kLabelValues, 0) {}

void RunTally::addFrame(uint32_t frameIndex, const uint16_t* userLabels, const std::optional<Plane>& reportedFloor,
                        double updateMs) {
  std::vector<uint16_t> ids;
  for (size_t i = 0; i < pixels_; ++i) {
    const uint16_t id = userLabels[i];
    if (id != 0 && !present_[id]) {
      // The flag lets an id with many pixels enter the list once. Only the flags set here are
      // cleared below, which spares wiping 65536 entries per frame.
      present_[id] = 1;
      ids.push_back(id);
    }
  }
  std::sort(ids.begin(), ids.end());
  for (uint16_t id : ids) {
    present_[id] = 0;
    everSeen_[id] = 1;
  }
  // Both lists must be sorted for these searches. Last {1, 3} and now {1, 4} gives a birth of 4
  // and a loss of 3.
  for (uint16_t id : ids) {
    if (!std::binary_search(lastIds_.begin(), lastIds_.end(), id)) totals_.births.push_back({frameIndex, id});
  }
  for (uint16_t id : lastIds_) {
    if (!std::binary_search(ids.begin(), ids.end(), id)) totals_.losses.push_back({frameIndex, id});
  }
  lastIds_ = std::move(ids);

  totals_.frames.push_back({frameIndex, static_cast<uint32_t>(lastIds_.size()), reportedFloor.has_value()});
  ++totals_.usersPerFrame[static_cast<uint32_t>(lastIds_.size())];
  updateMs_.push_back(updateMs);

  if (!reportedFloor) return;
  ++totals_.framesWithFloor;
  if (!totals_.firstFloorFrame) totals_.firstFloorFrame = frameIndex;
  if (!estimatedFloor_) return;
  // An unusable reported plane (a normal of length 0) comes back as an infinite error and shows.
  totals_.worstFloorNormalErrorDeg = std::max(totals_.worstFloorNormalErrorDeg.value_or(0.0),
                                              scoring::floorNormalErrorDeg(*estimatedFloor_, *reportedFloor));
  totals_.worstFloorOffsetErrorMm = std::max(totals_.worstFloorOffsetErrorMm.value_or(0.0),
                                             scoring::floorOffsetErrorMm(*estimatedFloor_, *reportedFloor));
}

RunSummary RunTally::summary() const {
  RunSummary s = totals_;
  for (size_t id = 1; id < kLabelValues; ++id) {
    if (everSeen_[id]) s.ids.push_back(static_cast<uint16_t>(id));
  }
  if (!updateMs_.empty()) {
    std::vector<double> sorted = updateMs_;
    std::sort(sorted.begin(), sorted.end());
    s.meanMs = std::accumulate(sorted.begin(), sorted.end(), 0.0) / static_cast<double>(sorted.size());
    // With 30 frames, 28.5 rounds up to rank 29, which is index 28.
    const auto rank = static_cast<size_t>(std::ceil(0.95 * static_cast<double>(sorted.size())));
    s.p95Ms = sorted[std::max<size_t>(rank, 1) - 1];
    s.maxMs = sorted.back();
  }
  return s;
}

}  // namespace corvane::realdepth
