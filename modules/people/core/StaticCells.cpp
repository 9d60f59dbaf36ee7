#include "StaticCells.h"

#include <algorithm>
#include <cmath>

namespace corvane::people {

void StaticCells::clear() {
  learntTopMm_.clear();
  stillS_.clear();
  furnitureTopMm_.clear();
  started_ = false;
}

void StaticCells::update(PlanView& view, const std::vector<PlacedTrack>& people, int64_t timestampUs) {
  const GridShape& g = view.shape;
  const size_t cells = static_cast<size_t>(g.cellCount());
  if (learntTopMm_.size() != cells) {
    learntTopMm_.assign(cells, 0.0f);
    stillS_.assign(cells, 0.0f);
    furnitureTopMm_.assign(cells, 0.0f);
  }
  const float dtS = started_ ? std::clamp(float(timestampUs - lastUs_) * 1e-6f, 0.0f, 0.5f) : 0.0f;
  started_ = true;
  lastUs_ = timestampUs;

  nearPerson_.assign(cells, 0);
  const int radius = static_cast<int>(std::ceil(tuning_.personCoreMm / g.cellMm));
  for (const PlacedTrack& p : people) {
    const int centre = g.cellAt(p.placeMm);
    if (centre < 0) continue;
    const int column = centre % g.columns;
    const int row = centre / g.columns;
    for (int r = std::max(0, row - radius); r <= std::min(g.rows - 1, row + radius); ++r) {
      for (int c = std::max(0, column - radius); c <= std::min(g.columns - 1, column + radius); ++c) {
        nearPerson_[size_t(r * g.columns + c)] = 1;
      }
    }
  }
  view.stillCell.resize(cells);
  view.furnitureTopMm.resize(cells);
  for (size_t i = 0; i < cells; ++i) {
    const float top = view.topMm[i];
    if (top > learntTopMm_[i] + tuning_.topToleranceMm || (stillS_[i] < tuning_.learnS && top < learntTopMm_[i] - tuning_.topToleranceMm)) {
      // Something came, or what is learning moved.
      learntTopMm_[i] = top;
      stillS_[i] = 0.0f;
    } else if (nearPerson_[i] == 0 && top >= learntTopMm_[i] - tuning_.topToleranceMm) {
      stillS_[i] += dtS;
    }
    view.stillCell[i] = stillS_[i] >= tuning_.learnS ? 1 : 0;
    // What stood still in the cell stays known when someone comes into it: the points up to its
    // top are still the furniture's.
    if (view.stillCell[i] != 0) furnitureTopMm_[i] = learntTopMm_[i];
    view.furnitureTopMm[i] = furnitureTopMm_[i];
  }
}

}  // namespace corvane::people
