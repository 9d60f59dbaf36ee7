#pragma once
// Finds the floor plane in depth frames and keeps it from frame to frame.
//
// Per frame: the depth map is sampled on a grid (every kSampleStepPx pixels, 80 x 60 points on a
// 640 x 480 map) and back-projected. Each sample also gets the direction to its neighbour one grid
// row up, which lies in the surface: on a floor it runs level, on the foot of a wall it stands
// upright, so walls and the sides of furniture never count towards a floor and never tilt it.
// RANSAC draws planes through three level-running samples; a candidate must face up (normal within
// kMaxTiltRad of the sensor's up axis, so a sensor tilted up to 30 degrees still finds its floor)
// and lie kMinSensorHeightMm to kMaxSensorHeightMm below the sensor. It scores its inliers minus a
// penalty for samples below it: nothing is seen under a real floor, while a table top or a seat has
// the floor under it. The best candidate, or the kept floor if it scores better, is refitted by
// least squares to its inliers in narrowing bands (kRefineBands). A fit with too few inliers, or
// too narrow to be a floor, is no floor.
//
// Over time: the first floor found is kept; later frames that agree with it (within
// kAgreeAngleRad and kAgreeOffsetMm) refine it by a running mean, so the estimate settles as frames
// add up; frames that disagree replace it only after kReplaceAfterFrames in a row (the sensor was
// moved); frames without a floor (people covering it) keep it. Until a floor is found there is
// none: nothing is ever guessed. Once settled, the floor is looked for in every fourth frame only.
//
// Cost: kSearchHypotheses (kKeptHypotheses once a floor is kept) x (samples / kScoreStride) plane tests plus three refits over the samples, a
// small fraction of a millisecond per frame (see the people benchmark). Fails when less than a few percent of the view is floor,
// when the floor is farther than the depth range, or when a large level surface with nothing under
// it in view (a stage) is nearer than the real floor.
#include <cstdint>
#include <optional>
#include <random>
#include <vector>

#include "Geometry.h"

namespace corvane::people {

class FloorFinder {
 public:
  explicit FloorFinder(const Projection& projection);

  // Looks for the floor in this frame (width x height depths in mm, 0 = no reading) and folds it into
  // the kept estimate.
  void update(const uint16_t* depthMm);

  // The kept floor: the unit normal points up (towards the sensor's side) and the point is the foot
  // of the sensor origin on the plane.
  const std::optional<Plane>& floor() const { return floor_; }

  // The floor found in the last frame searched alone, before it was folded in (for tests and
  // diagnostics).
  const std::optional<Plane>& lastFrameFloor() const { return lastFrameFloor_; }

 private:
  // n . x + d = 0, with n the unit normal pointing up and d the sensor's height above the plane.
  struct PlaneNd {
    Vec3 n;
    float d;
  };

  struct Sample {
    Vec3 point;
    Vec3 upTangent;  // unit vector to the neighbour sample above (or below), zero when it has none
    float bandMm;    // inlier band at this depth
  };

  std::optional<PlaneNd> searchFrame(const std::optional<PlaneNd>& hint);
  void gatherSamples(const uint16_t* depthMm);
  static bool onPlane(const Sample& sample, const PlaneNd& plane, float bandScale);
  float scoreOf(const PlaneNd& plane) const;
  std::optional<PlaneNd> refine(PlaneNd plane) const;
  std::optional<PlaneNd> refineBest(const std::optional<PlaneNd>& best, float score) const;
  static bool plausible(const PlaneNd& plane);
  static Plane toPlane(const PlaneNd& plane);

  const Projection& projection_;
  std::vector<Vec3> grid_;        // this frame's back-projected grid, z = 0 where there is no reading
  std::vector<Sample> samples_;   // the grid's valid points
  std::vector<Vec3> levelSamples_;  // the samples RANSAC draws from
  std::minstd_rand random_;    // fixed seed: the same frames give the same floor
  std::optional<PlaneNd> kept_;
  int keptFrames_ = 0;         // frames folded into kept_, up to the running mean's window
  int disagreeingFrames_ = 0;
  int framesSinceSearch_ = 0;  // frames skipped since the last search of a settled floor
  std::optional<Plane> floor_;
  std::optional<Plane> lastFrameFloor_;
};

}  // namespace corvane::people
