#pragma once
// Projects the points above the floor into the plan view: each depth pixel is placed on the floor
// (FloorFrame) and counted in its grid cell with the real-world area it covers, z^2 times the
// pixel's solid angle, so a person far away weighs as much as one near by; each cell keeps its
// highest point too. The cell of every pixel is kept, for labelling the pixels later.
//
// Knobs (PlanViewTuning): the cell size; the band of heights that count (above the floor's noise,
// below the ceiling); the depth range a Kinect-class sensor reads.
// Cells that hold pixels on the left, right or top edge of the view are marked: whatever is there
// may reach on out of view.
// Cost: one pass over the map that vectorises (the cell of each pixel; chunks of a row with no
// pixel in the band of heights, mostly floor, skip the rest of the work), one scatter pass over the
// pixels above the floor, one clear of the grid. Areas are summed as whole squared depths, exact in
// any order, and scaled once per cell.
// Fails where the floor is wrong (everything tilts with it) and beyond the grid's 12 m x 11 m.
#include <cstdint>
#include <optional>
#include <vector>

#include "Vocabulary.h"

namespace corvane::people {

struct PlanViewTuning {
  // 50 mm cells: a head is 3 to 4 cells across, two heads that touch are 5 cells apart, and the
  // grid stays small enough (53 000 cells) to clear and search every frame.
  float cellMm = 50.0f;
  // Above the floor's depth noise at 4 m (about 25 mm) with room to spare; costs a person the soles
  // of their shoes only.
  float minHeightMm = 60.0f;
  // Above a tall adult's raised hands; what is higher is ceiling, lamps or the top of a wall.
  float maxHeightMm = 2600.0f;
  // A cell with a point higher than this holds something taller than any person with raised hands:
  // a wall, a cupboard, a door frame.
  float structureTopMm = 2400.0f;
  // Under a lower ceiling, both come down: what lies within ceilingMarginMm of the ceiling's lowest
  // reading is ceiling (its noise), and structure starts as far below that as it does below
  // maxHeightMm.
  float ceilingMarginMm = 50.0f;
  // A cell cut by the top edge of the view reaches on above what is seen: seen as high as 2 m, it
  // is taller than a head could be and still be seen whole (a wall, a door, a cupboard running out
  // of view at the top).
  float cutStructureTopMm = 2000.0f;
  // Kinect-class range: nearer than 400 mm is no reading, beyond 9 m the noise passes 100 mm.
  float minDepthMm = 400.0f;
  float maxDepthMm = 9000.0f;
  // Pixels this close to the left, right or top edge of the map mark their cells as cut by the
  // view: three pixels, as the outermost columns often have no reading.
  float viewEdgePx = 3.0f;
  // A Kinect-class sensor's depth steps are about 2.9e-6 * z^2 mm: 80 mm at 5 m, 140 mm at 7 m. Cells
  // that far apart still hold one surface.
  float maxDepthStepMm = 150.0f;
  // What lies just beyond a wall on the line of sight is the wall's own readings (nothing shows
  // behind a wall): a cell of a wall holds a column of it, mostly 80 pixels and more even 7 m away,
  // while a low ceiling seen at a grazing angle leaves a few pixels in a cell, and a few dozen
  // where someone stands under it, who shows beyond it.
  float minWallPixels = 60.0f;
  // A reading more than 5 % of its depth away from both its neighbours, and between them, mixes the
  // two surfaces of a depth edge (a Kinect-class sensor's matching window saw both); one surface
  // runs smoothly on at least one side.
  float mixedStepRatio = 0.05f;
};

class PlanViewBuilder {
 public:
  PlanViewBuilder(const Projection& projection, const PlanViewTuning& tuning);

  // Fills view (its grid made here) and cellOfPixel (width x height, caller-owned: the cell of each
  // pixel, -1 for a pixel without a reading or outside the band of heights). ceilingMm: the lowest
  // reading of a ceiling found lower than maxHeightMm, whose readings are left out.
  void build(const uint16_t* depthMm, const Plane& floor, PlanView& view, int32_t* cellOfPixel,
             std::optional<float> ceilingMm = std::nullopt);

  const GridShape& shape() const { return shape_; }

 private:
  void markViewEdge(const int32_t* cellOfPixel, PlanView& view) const;
  // Marks kBehindTall what lies just beyond a wall's cell (topped over structureTopMm).
  void markBehindTall(PlanView& view, float structureTopMm) const;

  const Projection& projection_;
  PlanViewTuning tuning_;
  GridShape shape_;
  // Scratch of one build: per cell its pixels and the sum of their squared depths; the heights of one
  // row's pixels; five rows of depths as floats.
  std::vector<uint64_t> depthSquaredSum_;
  std::vector<float> heightRow_;
  std::vector<float> floatRows_;
};

}  // namespace corvane::people
