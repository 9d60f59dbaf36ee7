#pragma once
// What a people module did on one recording without truth labels, frame by frame: the users it
// labelled, when each id came and went, the floor it reported against the recording's estimated
// floor, and what each frame cost.
//
// A user is an id with at least one pixel in the frame's user label map (what the tracker reads).
// A birth is an id in a frame that was not in the last frame seen (every id of the first frame is
// one); a loss is an id of the last frame seen that is missing from this one. An id that comes back
// is born again. Frames the player missed are absent: the frames around them count as neighbours.
// Floor errors: the angle between the normals and the distance of the estimated floor's point below
// the sensor from the reported plane, worst over the frames with a floor.
// Cost: one pass over the label map per frame; memory grows with the frames (a few bytes each) and
// the events.
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "Vec3.h"

namespace corvane::realdepth {

using Plane = scene::Plane;

struct UserEvent {
  uint32_t frame = 0;
  uint16_t id = 0;
};

struct FrameRecord {
  uint32_t index = 0;  // the recording's frame index, from 0
  uint32_t users = 0;
  bool floor = false;
};

struct RunSummary {
  std::vector<FrameRecord> frames;             // the frames seen, in order
  std::map<uint32_t, uint32_t> usersPerFrame;  // users in a frame -> frames with that many
  std::vector<uint16_t> ids;                   // every id seen, ascending
  std::vector<UserEvent> births;               // in frame order, then id order
  std::vector<UserEvent> losses;
  std::optional<uint32_t> firstFloorFrame;
  uint32_t framesWithFloor = 0;
  std::optional<double> worstFloorNormalErrorDeg;  // none without a reported floor or an estimated one
  std::optional<double> worstFloorOffsetErrorMm;
  std::optional<double> meanMs;  // none before the first frame
  std::optional<double> p95Ms;   // nearest rank: the smallest time at least 95 % of frames do not exceed
  std::optional<double> maxMs;
};

class RunTally {
 public:
  // Label maps are width x height; estimatedFloor is none when the recording has no floor.txt.
  RunTally(int width, int height, std::optional<Plane> estimatedFloor);

  // frameIndex must grow from call to call; userLabels (0 no user, else the id) is the caller's, read
  // during the call only.
  void addFrame(uint32_t frameIndex, const uint16_t* userLabels, const std::optional<Plane>& reportedFloor,
                double updateMs);

  RunSummary summary() const;

 private:
  size_t pixels_;
  std::optional<Plane> estimatedFloor_;
  std::vector<uint8_t> present_;       // scratch: id -> seen in this frame, 65536 entries
  std::vector<uint16_t> lastIds_;      // ascending
  std::vector<uint8_t> everSeen_;      // id -> seen in any frame
  std::vector<double> updateMs_;
  RunSummary totals_;
};

}  // namespace corvane::realdepth
