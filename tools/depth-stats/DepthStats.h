#pragma once
// Figures of a depth sensor's defects, measured by one rule on any 640 x 480 frame, real or synthetic,
// so that the virtual sensor's noise model can be held against real recordings.
//
// People (real recordings carry no person masks, so one simple rule finds them on every frame):
//   a person is a 4-connected region of readings between nearMm and farMm, at least kMinAboveFloorMm
//   above the floor (when a floor is known), whose neighbouring readings differ by less than
//   kPersonGapMm, with at least kMinPersonPixels pixels and a highest point at least kMinTopMm above
//   the floor (without a floor: the real-world y, which suits a level sensor). Its head is the part
//   within kHeadBandMm of its highest point.
//   - outline holes: of the pixels up to kOutlineReachPx beyond the person's right and top outline,
//     the share without depth (the left side is left out: it is the projector's shadow);
//   - interior holes: of the person's pixels, the share without depth, where a pixel without depth
//     is the person's when the nearest readings left, right, above and below it all are;
// Surfaces, by 8 x 8 blocks: a block is far when all its readings lie beyond kFarMm, near when all
// lie within [kNearLowMm, kNearHighMm]; the share of its pixels without depth, and the share of its
// readings more than kSpeckleSteps quantisation steps from the median of their 3 x 3 neighbours.
// Edges, along rows: where two flat runs of readings a few pixels apart differ by at least kEdgeStepMm,
// the readings between them whose depth lies between the two surfaces (more than kMixedMargin of the
// step from both): the share of edges with such a mixed-depth reading, and how many per edge.
// Flicker, between two frames of a still view: of the pixels with a reading in both that differ by
// less than kStillRatio of the depth (still surfaces), the share whose change is at least half a
// quantisation step off the median change around them (so that a small move of the sensor between
// the captures does not count), and that residual's mean in steps; of the pixels with a reading in
// either, the share with a reading in only one.
// Cost: a few passes over the frame and a flood fill; about 10 ms a frame. Fails: people who touch
// in depth are one region (the head band is then the taller one's); a wall within the band that is
// narrow and tall enough counts as a person.
#include <cstdint>
#include <optional>

#include "Vec3.h"

namespace corvane::depthstats {

// A count out of a total.
struct Share {
  uint64_t hits = 0;
  uint64_t total = 0;
  void add(bool hit) {
    hits += hit;
    ++total;
  }
  double value() const { return total == 0 ? 0.0 : static_cast<double>(hits) / static_cast<double>(total); }
};

struct PersonRule {
  double nearMm = 400;
  double farMm = 3300;
  // The floor, OpenNI real-world mm; without one, heights are the real-world y.
  std::optional<scene::Plane> floor;
};

struct PersonStats {
  uint64_t people = 0;  // people found, summed over frames
  Share headOutlineHoles;
  Share bodyOutlineHoles;
  Share headInteriorHoles;
  Share bodyInteriorHoles;
};

struct EdgeStats {
  Share withMixedPixels;    // depth edges with at least one mixed-depth reading
  uint64_t mixedPixels = 0;  // summed over the edges
  double mixedPerEdge() const {
    return withMixedPixels.total == 0 ? 0.0 : static_cast<double>(mixedPixels) / withMixedPixels.total;
  }
};

struct SurfaceStats {
  Share farHoles;
  Share nearHoles;
  Share farSpeckle;
  Share nearSpeckle;
};

struct FlickerStats {
  Share stillChanged;      // still pixels whose change is at least half a step off their neighbours'
  double changeSteps = 0;  // that residual change in steps, summed over every still pixel
  Share readingFlips;
  double meanChangeSteps() const {
    return stillChanged.total == 0 ? 0.0 : changeSteps / static_cast<double>(stillChanged.total);
  }
};

// Depth step between neighbouring disparity levels of a Kinect-class sensor at depthMm.
double quantisationStepMm(double depthMm);

// Each adds one frame (kFramePixels values, mm, 0 for no reading) to the figures.
void addPersonStats(const uint16_t* depthMm, const PersonRule& rule, PersonStats& stats);
void addSurfaceStats(const uint16_t* depthMm, SurfaceStats& stats);
void addEdgeStats(const uint16_t* depthMm, EdgeStats& stats);
void addFlickerStats(const uint16_t* firstMm, const uint16_t* secondMm, FlickerStats& stats);

}  // namespace corvane::depthstats
