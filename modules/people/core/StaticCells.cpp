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
  // Plain pointers and selects instead of branches: no branch hangs on the cells' noisy tops, and
  // through the vectors each byte stored could be their own bookkeeping (a byte may alias
  // anything), which would reload them for every cell.
  const float* __restrict topOf = view.topMm.data();
  const uint8_t* __restrict near = nearPerson_.data();
  float* __restrict learnt = learntTopMm_.data();
  float* __restrict stillS = stillS_.data();
  float* __restrict furniture = furnitureTopMm_.data();
  uint8_t* __restrict stillCell = view.stillCell.data();
  float* __restrict furnitureOut = view.furnitureTopMm.data();
  const float tolerance = tuning_.topToleranceMm;
  const float learnS = tuning_.learnS;
  for (size_t i = 0; i < cells; ++i) {
    const float top = topOf[i];
    const float was = learnt[i];
    const float wasStillS = stillS[i];
    // Something came, or what is learning moved: it starts over.
    const bool restart = (top > was + tolerance) | ((wasStillS < learnS) & (top < was - tolerance));
    const bool learns = !restart & (near[i] == 0) & (top >= was - tolerance);
    const float nowStillS = restart ? 0.0f : (learns ? wasStillS + dtS : wasStillS);
    const float nowLearnt = restart ? top : was;
    learnt[i] = nowLearnt;
    stillS[i] = nowStillS;
    const bool still = nowStillS >= learnS;
    stillCell[i] = still ? 1 : 0;
    // What stood still in the cell stays known when someone comes into it: the points up to its
    // top are still the furniture's.
    const float furnitureTop = still ? nowLearnt : furniture[i];
    furniture[i] = furnitureTop;
    furnitureOut[i] = furnitureTop;
  }
}

}  // namespace corvane::people
