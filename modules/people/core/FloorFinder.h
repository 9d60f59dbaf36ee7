#pragma once
// Finds the floor plane in depth frames and keeps it from frame to frame.
//
// Per searched frame: the depth map is sampled on a grid (every sampleStepPx pixels, 80 x 60
// points on a 640 x 480 map) and back-projected. Each sample keeps the steps to its neighbours one
// grid row up and down, which lie in the surface (on a floor they run along it, on the foot of a
// wall they stand upright), and a local normal from its four grid neighbours. RANSAC draws planes
// through three samples whose local normal faces up enough for a floor (within maxTiltDeg of the
// sensor's up axis, so a sensor pitched 60 degrees down and rolled 10 still sees its floor as one);
// half the draws take the second and third sample from a wide, low window around the first
// (localDrawHalfWidthDeg x localDrawHalfHeightDeg), so a floor that is only a strip at the bottom
// of the view is drawn as often as the first sample falls on it. A candidate must face up and lie
// minSensorHeightMm to maxSensorHeightMm below the sensor. Its score: the samples in its band whose
// surface runs along it, minus belowWeight for every sample well below it (nothing is seen under a
// real floor, while a table top, a seat or a shelf has the floor, or the foot of a wall, under it),
// times how level it is (the cosine of its tilt: large upright surfaces make tilted planes
// cheaply), times one plus the share of the samples standing upright on it (walls and furniture
// sides stand upright on the floor, not on a plane a few degrees off it). The best candidate, or
// the kept floor if it scores better, is refitted by least squares to its inliers in narrowing
// bands. A fit with less than minFloorViewFraction of the view in its widest band, or narrower than
// minMinorSpreadMm, is no floor.
//
// Over time, in seconds of the depth frames' timestamps (the same at 15 and at 30 frames per
// second): the first floor found is kept; later frames that agree with it (within agreeAngleDeg
// and agreeOffsetMm) fold into it, as a mean over the first settleS and then as a running mean of
// that time constant, so the estimate settles and keeps following a slow drift. Frames that
// disagree, and agree with each other, replace it once they have done so for replaceAfterS (the
// sensor was moved); frames without a floor (people covering it) keep it. Until a floor is found
// there is none: nothing is ever guessed. A kept floor is looked for only every keptSearchIntervalS
// (it moves only with the sensor); the first frame that disagrees brings the search back to every
// frame until the disagreement is resolved.
//
// Cost: one pass over the 4,800 grid points, then searchHypotheses (keptHypotheses once a floor is
// kept) x (samples / 3) plane tests and three refits over the samples: about 0.2 to 0.5 ms per
// searched frame on one core of a loaded machine, 1 to 3 ms for the first frame's full search, about
// 0.1 ms mean once a floor is kept (a search in one frame of four at 30 frames per second); with no
// floor in view, every frame is searched (about 0.2 ms). floor_bench prints mean, median, p95 and
// worst per room.
// Fails when less than about 3 % of the view is floor; when the floor is beyond maxDepthMm (a level
// sensor 4 m up sees none); when a large level surface with nothing visible under it (a stage, a
// bed filling the view) is nearer than the real floor; on a floor steeper than maxTiltDeg off the
// sensor's up axis. A strip of floor a few metres away fixes its own pitch only weakly: there the
// sensor height can be several centimetres off (85 mm on a real 5 % strip 2 to 3.5 m away).
#include <cstdint>
#include <optional>
#include <random>
#include <vector>

#include "Geometry.h"

namespace corvane::people {

// Every tuning value of the floor finder, with its unit and its reason.
struct FloorTuning {
  // Grid step of the samples: 80 x 60 points on a 640 x 480 map, enough for a plane from a strip of
  // 5 % of the view (240 points) and cheap to search.
  int sampleStepPx = 8;
  // Readings nearer than 400 mm are below a Kinect-class sensor's range; beyond 8 m the noise is
  // larger than the inlier band.
  float minDepthMm = 400.0f;
  float maxDepthMm = 8000.0f;
  // A sensor pitched 60 degrees down and rolled 10 sees its floor 60.5 degrees off its up axis;
  // plus 5 for a sloping floor and noise. A wall facing a level sensor stands 90 degrees off it, the
  // side wall of a rolled one at least 80.
  float maxTiltDeg = 66.0f;
  // Mounts from 0.5 m to 4 m up, with margins for noise and a sloping floor. A person's shoulders
  // right under a sensor at head height are nearer than the lower bound.
  float minSensorHeightMm = 400.0f;
  float maxSensorHeightMm = 4500.0f;
  // Inlier band: bandBaseMm plus bandPerDepthSquared * z^2, about three times a Kinect-class
  // sensor's depth noise (1.4e-6 * z^2 mm), which grows with the square of the depth.
  float bandBaseMm = 20.0f;
  float bandPerDepthSquared = 4e-6f;  // 1/mm
  // A sample more than belowBands inlier bands under a candidate is something the candidate would
  // hide; each costs belowWeight inliers. A table top that covers five times the floor's view
  // still loses to the floor around it.
  float belowBands = 3.0f;
  float belowWeight = 5.0f;
  // A floor sample's surface runs at most 25 degrees out of the candidate plane: more than noise
  // tilts it at a Kinect-class sensor's range, less than the upright foot of a wall.
  float maxSurfaceSlopeDeg = 25.0f;
  // A sample stands upright on a candidate when its local normal lies within 12 degrees of the
  // candidate's plane: the local normals of walls 2 to 4 m away scatter about that much.
  float uprightToleranceDeg = 12.0f;
  // Planes scored per frame before a floor is kept (plenty for a floor that half the candidate
  // samples lie on: each draw from anywhere lands all three points on it with odds of 1/8), and once
  // one is: it is tried first and usually wins, and 8 a frame still find a moved sensor's new floor
  // within replaceAfterS.
  int searchHypotheses = 96;
  int keptHypotheses = 8;
  // The neighbourhood the local draws take their second and third sample from, as angles of the
  // view around the first: wide and low, like a strip of floor at the bottom of a level sensor's
  // view (a 5 % strip is 2.3 degrees high), so the three points span a metre or so across it and
  // fix its roll, yet mostly stay on it.
  float localDrawHalfWidthDeg = 12.0f;
  float localDrawHalfHeightDeg = 2.5f;
  // A floor covers at least 3 % of the view (a strip of 5 %, partly hidden by furniture) and spreads
  // 80 mm across its narrower axis (a 5 % strip 4 m away spreads about 100 mm): the top of a
  // shelf or the base of a wall is not a floor.
  float minFloorViewFraction = 0.03f;
  float minMinorSpreadMm = 80.0f;
  // A frame's floor agrees with the kept one within 3 degrees and 80 mm of sensor height: far more
  // than the noise of one frame's fit, far less than a moved sensor.
  float agreeAngleDeg = 3.0f;
  float agreeOffsetMm = 80.0f;
  // The kept floor is the mean of the agreeing frames of its first second, then a running mean with
  // a time constant of one second.
  float settleS = 1.0f;
  // Half a second of consistent disagreement means the sensor was moved.
  float replaceAfterS = 0.5f;
  // A kept floor (nothing disagreeing with it) is looked for about eight times a second (every
  // fourth frame at 30 frames per second, every second one at 15): it does not move unless the
  // sensor does, and eight frames a second still settle it within settleS.
  float keptSearchIntervalS = 0.13f;
};

class FloorFinder {
 public:
  explicit FloorFinder(const Projection& projection, const FloorTuning& tuning = FloorTuning{});

  // Looks for the floor in this frame (width x height depths in mm, 0 = no reading) and folds it into
  // the kept estimate. timestampUs is the depth frame's timestamp in microseconds; a timestamp
  // earlier than the last one restarts the finder's clock (a replayed recording) and keeps the floor.
  void update(const uint16_t* depthMm, int64_t timestampUs);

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
    Vec3 upTangent;    // steps to the neighbour samples one grid row up and down, zero where the
    Vec3 downTangent;  // neighbour has no reading (not normalised: the tests compare squares)
    Vec3 normal;       // local surface normal facing the sensor, not normalised, zero without neighbours
    float bandMm;    // inlier band at this depth
  };

  // A plane followed over time: its running mean, the frames folded in and when.
  struct Track {
    PlaneNd plane;
    int frames = 0;
    int64_t sinceUs = 0;     // first frame folded in
    int64_t lastFoldUs = 0;  // last frame folded in
  };

  void gatherSamples(const uint16_t* depthMm);
  std::optional<PlaneNd> searchFrame(const std::optional<PlaneNd>& hint);
  std::optional<PlaneNd> drawCandidate(std::uniform_int_distribution<size_t>& pick);
  bool onPlane(const Sample& sample, const PlaneNd& plane, float bandScale) const;
  float scoreOf(const PlaneNd& plane) const;
  std::optional<PlaneNd> refine(PlaneNd plane);
  bool plausible(const PlaneNd& plane) const;
  bool agree(const PlaneNd& a, const PlaneNd& b) const;
  void fold(Track& track, const PlaneNd& found, int64_t nowUs) const;
  static Track startTrack(const PlaneNd& found, int64_t nowUs);
  static Plane toPlane(const PlaneNd& plane);

  const Projection& projection_;
  const FloorTuning tuning_;
  // Derived from the tuning once.
  int columns_;
  int rows_;
  float minUpY_;          // cos(maxTiltDeg)
  float maxSlopeSine_;    // sin(maxSurfaceSlopeDeg)
  float agreeCosine_;     // cos(agreeAngleDeg)
  float uprightSine_;     // sin(uprightToleranceDeg)
  int minInliers_;        // minFloorViewFraction of the grid
  int localColumns_;      // localDrawHalfWidthDeg in grid steps
  int localRows_;         // localDrawHalfHeightDeg in grid steps

  std::vector<Vec3> grid_;  // this frame's back-projected grid with a border of empty cells, z = 0 where no reading
  std::vector<Sample> samples_;  // the grid's valid points: the first sampleCount_ of one per cell
  size_t sampleCount_ = 0;
  std::vector<int32_t> candidateOfCell_;  // per grid cell: index into candidates_, or -1
  std::vector<Vec3> candidates_;         // the samples facing up enough to be floor: RANSAC draws these
  std::vector<int32_t> cellOfCandidate_;
  std::vector<uint32_t> widestInliers_;   // refine's samples in its widest band
  std::minstd_rand random_;  // fixed seed: the same frames give the same floor

  std::optional<Track> kept_;
  std::optional<Track> replacement_;  // frames disagreeing with kept_, while they agree with each other
  std::optional<int64_t> lastUpdateUs_;
  std::optional<int64_t> lastSearchUs_;
  std::optional<Plane> floor_;
  std::optional<Plane> lastFrameFloor_;
};

}  // namespace corvane::people
