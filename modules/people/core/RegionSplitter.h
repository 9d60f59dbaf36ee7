#pragma once
// Splits a region that continues several users back into one region per user, so people who touch,
// cross or stand one behind the other keep their own pixels and their ids.
//
// Seeds: a pixel of this frame's region is a seed of the user it carried in the last frame when its
// depth stayed on the same surface (within Segmenter::sameSurfaceStepMm of the last frame's depth): the
// body kept the pixel. Where one person moved in front of another, the pixel's depth jumped and it
// seeds no one. A region with at least kMinSeedPixels seeds of two users or more is split, and so is
// a region of one user with as many pixels out of that user's reach.
// Growth: from the seeds, pixels go to the user they can be reached from across the smallest depth
// step (the largest step along the path is what counts, in steps of kStepBucketMm), in breadth-first
// order among equal steps, and never beyond kMaxReachMm along the floor from where the user's centre
// was. So the border between two people lies on the depth edge where one hides the other, and
// halfway between their seeds where they touch at the same depth. The pixels no user takes are a
// region of their own, for the tracker to give to a user nearby or to a newcomer.
// Heads: then, a region wide enough for two people that shows two heads or more (highest points
// across it, with the dip of the shoulders between them) is cut between the heads at the lowest
// point between them, one part per head: people who come in shoulder to shoulder.
//
// Cost: one look at the last frame's label and depth of each region pixel; for a split region a
// bucket-queue flood over its pixels (linear in its size) and a recount of its figures.
// Fails when a user had no seeds (fully hidden, or moved farther than their own width in a frame),
// and gives an arm to the wrong person when two people touch hand to shoulder at one depth.
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "Geometry.h"
#include "IdentityTracker.h"
#include "Segmenter.h"

namespace corvane::people {

class RegionSplitter {
 public:
  explicit RegionSplitter(const Projection& projection);

  // regions, runs and regionOfPixel are the Segmenter's output for depthMm, rewritten
  // in place: a split region keeps its index for the user with most seeds, and the other parts are
  // appended to regions; runs stay in raster order. previousDepthMm and previousLabels are the last
  // frame's depths and user labels (width x height), previousUsers its users; floor is the floor the
  // regions stand on.
  void split(const uint16_t* depthMm, const uint16_t* previousDepthMm,
             const uint16_t* previousLabels, const std::vector<TrackedUser>& previousUsers, const Plane& floor,
             std::vector<Region>& regions, std::vector<RegionRun>& runs, int32_t* regionOfPixel);

  // A user needs a hand's worth of seeds to claim part of a region: a few pixels along an edge are
  // noise of the last frame's border.
  static constexpr int32_t kMinSeedPixels = 40;
  // Depth steps are compared in 4 mm steps up to 252 mm: finer than a Kinect-class sensor's depth
  // step at 1.2 m, and a body's depth (250 mm) or more is one step as good as another.
  static constexpr int kStepBucketMm = 4;
  static constexpr int kStepBuckets = 64;
  // A body and its swinging arms and legs stay within 550 mm of its centre along the floor: what lies
  // farther from where a user stood in the last frame is someone else coming out from behind.
  static constexpr float kMaxReachMm = 550.0f;
  // Heads: a region at least kMinPairWidthMm wide (two people shoulder to shoulder; one person with
  // swinging arms is narrower) is cut into strips of kHeadBinMm across. A head is a strip higher
  // than its neighbours with at least kMinHeadWidthMm of strips within kHeadDropMm of its top (a
  // head, not a raised hand), kMinHeadSpacingMm or more from the next head, with a dip of at least
  // kMinShoulderDropMm between them (the neck and shoulders).
  static constexpr float kMinPairWidthMm = 650.0f;
  static constexpr float kHeadBinMm = 50.0f;
  static constexpr float kHeadDropMm = 120.0f;
  static constexpr float kMinHeadWidthMm = 150.0f;
  static constexpr float kMinHeadSpacingMm = 300.0f;
  static constexpr float kMinShoulderDropMm = 100.0f;

 private:
  struct Pending {
    int32_t pixel;
    uint16_t column;
    uint16_t row;
    int32_t part;
  };

  // Returns the number of pixels the parts took.
  int32_t flood(const uint16_t* depthMm, const uint16_t* previousDepthMm, const uint16_t* previousLabels,
                const Plane& floor, int32_t regionLabel, const std::vector<int32_t>& partOfUser,
                const std::vector<Vec3>& partCentre, const std::vector<int32_t>& runIndices,
                const std::vector<RegionRun>& runs, const int32_t* regionOfPixel);
  void recount(const uint16_t* depthMm, const Plane& floor,
               const std::vector<int32_t>& runIndices,
               const std::vector<RegionRun>& runs, const std::vector<int32_t>& partRegion,
               std::vector<Region>& regions, int32_t* regionOfPixel);

  void splitByHeads(const uint16_t* depthMm, const Plane& floor, std::vector<Region>& regions,
                    std::vector<RegionRun>& runs, int32_t* regionOfPixel);
  void rewriteRuns(const std::vector<uint8_t>& regionSplit, std::vector<RegionRun>& runs, const int32_t* regionOfPixel);

  const Projection& projection_;
  std::vector<int32_t> seeds_;       // region x (users + 1) seed counts
  std::vector<int8_t> part_;         // per pixel of the map: the part it went to, -1 none (reset after use)
  std::vector<std::vector<Pending>> buckets_;
  std::vector<Pending> seedQueue_;
  std::vector<RegionRun> rewritten_;
};

}  // namespace corvane::people
