#pragma once
// One frame of people analysis, found on the floor by shape, in the order the data flows:
//   FloorFinder      the floor plane (no floor: no users, and every user is forgotten);
//   CeilingFinder    a ceiling low enough for its readings to reach the heights of raised hands;
//   PlanViewBuilder  the points above the floor counted in a grid of floor cells, by area and top;
//   StaticCells      the cells of still furniture, learnt away from the users;
//   PersonFinder     people as heads over bodies in that grid, whether they move or not;
//   FloorTracker     ids kept from frame to frame by where people stand and how they move;
//   ColumnLabeller   every pixel labelled with the person whose floor column it falls in.
// Every time is taken from the frames' timestamps, so the analysis behaves alike at 15 and at 30
// frames per second.
//
// Knobs: AnalysisTuning (Tuning.h), one struct per stage, in mm and seconds, given at construction
// and named for trying a value at run time (setTuningValue).
// Cost: about two passes over the map and work per occupied floor cell; people_bench prints it for
// 1 to 16 people and recordings, people_stage_bench per stage.
// Fails where its stages do: no floor in view; people lying or crouching; a child's head right beside
// an adult's (the child is found once they are a little apart); someone pressed against a wall that
// runs out of view at the top, whose head the wall's cut top hides (followed by their body for 20 s,
// then lost until they step away); tall narrow objects with a head-sized top; a chair's back cut by
// the top edge of a steep view while it moves; someone far off (8 m) or mostly hidden whose head
// shows in one frame and not the next, found a frame or two late.
#include <cstdint>
#include <optional>
#include <vector>

#include "CeilingFinder.h"
#include "ColumnLabeller.h"
#include "FloorFinder.h"
#include "FloorTracker.h"
#include "PersonFinder.h"
#include "PlanViewBuilder.h"
#include "StaticCells.h"
#include "Tuning.h"
#include "Vocabulary.h"

namespace corvane::people {

class PeopleAnalysis {
 public:
  explicit PeopleAnalysis(const CameraModel& camera, const AnalysisTuning& tuning = {});
  PeopleAnalysis(const PeopleAnalysis&) = delete;
  PeopleAnalysis& operator=(const PeopleAnalysis&) = delete;

  // Analyses one depth frame (width x height depths in mm, 0 = no reading) taken at timestampUs
  // (microseconds, growing from frame to frame) and writes its user label map into labelsOut
  // (width x height, caller-owned): 0 for no user, the user's id (1 to 16) on each user's pixels.
  void analyze(const uint16_t* depthMm, int64_t timestampUs, uint16_t* labelsOut);

  // The floor as known after the last frame (normal up, point = foot of the sensor origin).
  const std::optional<Plane>& floor() const { return floorFinder_.floor(); }
  // The users of the last frame, sorted by id; each has pixels in the last label map.
  const std::vector<TrackedUser>& users() const { return users_; }
  // The people the last frame showed by their shape, and its plan view (for tests and tools).
  const std::vector<PersonCandidate>& candidates() const { return candidates_; }
  const PlanView& planView() const { return view_; }
  const CameraModel& camera() const { return projection_.camera(); }
  const AnalysisTuning& tuning() const { return tuning_; }

 private:
  AnalysisTuning tuning_;
  Projection projection_;
  FloorFinder floorFinder_;
  CeilingFinder ceilingFinder_;
  PlanViewBuilder planViewBuilder_;
  StaticCells staticCells_;
  PersonFinder personFinder_;
  FloorTracker tracker_;
  ColumnLabeller labeller_;
  PlanView view_;
  std::vector<int32_t> cellOfPixel_;
  std::vector<PersonCandidate> candidates_;
  std::vector<PlacedTrack> placed_;
  std::vector<TrackedUser> users_;
};

}  // namespace corvane::people
