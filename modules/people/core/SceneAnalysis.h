#pragma once
// One frame of people analysis: the floor, the background, the regions in front of it and the users
// among them, in that order. Owns every buffer the steps share; the caller owns the label map it
// asks for.
//
// Per frame: FloorFinder looks for the floor; BackgroundModel folds in the frame and marks the
// foreground; once the floor is known and the room learnt, Segmenter splits the foreground above the
// floor into regions, RegionSplitter parts the regions that hold several users, and IdentityTracker
// gives them user ids. Both match the regions against LabelPrediction, the last frame's users moved
// as they were moving. Without a floor there are no users.
// Cost: the sum of its steps, a few passes over the map.
#include <cstdint>
#include <optional>
#include <vector>

#include "BackgroundModel.h"
#include "FloorFinder.h"
#include "Geometry.h"
#include "IdentityTracker.h"
#include "LabelPrediction.h"
#include "RegionSplitter.h"
#include "Segmenter.h"

namespace corvane::people {

class SceneAnalysis {
 public:
  explicit SceneAnalysis(const CameraModel& camera);
  SceneAnalysis(const SceneAnalysis&) = delete;
  SceneAnalysis& operator=(const SceneAnalysis&) = delete;

  // Analyses one depth frame (width x height depths in mm, 0 = no reading) and writes its user label
  // map into labelsOut (width x height, caller-owned): 0 for no user, the user's id (1 to 16) on each
  // user's pixels. timestampUs is the depth frame's timestamp in microseconds.
  void analyze(const uint16_t* depthMm, int64_t timestampUs, uint16_t* labelsOut);

  // The floor as known after the last frame (normal up, point = foot of the sensor origin).
  const std::optional<Plane>& floor() const { return floorFinder_.floor(); }
  // The users of the last frame, sorted by id.
  const std::vector<TrackedUser>& users() const { return users_; }
  const CameraModel& camera() const { return projection_.camera(); }

 private:
  Projection projection_;
  FloorFinder floorFinder_;
  BackgroundModel background_;
  Segmenter segmenter_;
  RegionSplitter splitter_;
  IdentityTracker tracker_;
  std::vector<uint8_t> foreground_;
  std::vector<int32_t> regionOfPixel_;
  std::vector<Region> regions_;
  std::vector<RegionRun> runs_;
  std::vector<uint16_t> idOfRegion_;
  std::vector<uint16_t> previousLabels_;  // the last frame's labels, for the tracker and the background
  LabelPrediction prediction_;             // the users of the last frame where they are now expected
  std::vector<TrackedUser> users_;
};

}  // namespace corvane::people
