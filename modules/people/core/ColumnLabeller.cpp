#include "ColumnLabeller.h"

#include <algorithm>
#include <array>

namespace corvane::people {

void ColumnLabeller::growColumns(const PlanView& view, const std::vector<PlacedTrack>& placed,
                                 const std::vector<PlacedTrack>& unclaimed) {
  const GridShape& g = view.shape;
  const int link = view.linkCells;
  ownerOfCell_.assign(static_cast<size_t>(g.cellCount()), 0);
  seeds_.clear();
  ring_.clear();
  // Users first, so that someone unclaimed standing on a user's seed cell does not take it.
  for (const auto* group : {&placed, &unclaimed}) {
    for (const PlacedTrack& t : *group) {
      if (t.seedCell < 0 || ownerOfCell_[size_t(t.seedCell)] != 0) continue;
      seeds_.push_back(t);
      ownerOfCell_[size_t(t.seedCell)] = uint16_t(seeds_.size());
      ring_.push_back(t.seedCell);
    }
  }
  while (!ring_.empty()) {
    nextRing_.clear();
    for (const int at : ring_) {
      const uint16_t owner = ownerOfCell_[size_t(at)];
      const FloorPoint place = seeds_[owner - 1u].placeMm;
      const int column = at % g.columns;
      const int row = at / g.columns;
      for (int r = std::max(0, row - link); r <= std::min(g.rows - 1, row + link); ++r) {
        for (int c = std::max(0, column - link); c <= std::min(g.columns - 1, column + link); ++c) {
          const int cell = r * g.columns + c;
          if (ownerOfCell_[size_t(cell)] != 0 || view.areaMm2[size_t(cell)] <= 0.0f || view.structure[size_t(cell)] != 0 ||
              view.stillCell[size_t(cell)] != 0) {
            continue;
          }
          if (floorDistanceMm(g.centreOf(cell), place) > tuning_.reachMm) continue;
          ownerOfCell_[size_t(cell)] = owner;
          nextRing_.push_back(cell);
        }
      }
    }
    ring_.swap(nextRing_);
  }
  // From seed numbers to user ids: the cells of someone unclaimed are nobody's.
  for (uint16_t& owner : ownerOfCell_) {
    if (owner != 0) owner = seeds_[owner - 1u].id;
  }
}

bool ColumnLabeller::isStray(const uint16_t* columnLabels, int u, int v) const {
  const int width = projection_.width();
  const int height = projection_.height();
  const size_t i = size_t(v) * size_t(width) + size_t(u);
  const uint16_t id = columnLabels[i];
  // Inside a run along the row: the usual case, kept at once.
  if (u > 0 && u + 1 < width && columnLabels[i - 1] == id && columnLabels[i + 1] == id) return false;
  int same = 0;
  for (int dv = -1; dv <= 1; ++dv) {
    const int r = v + dv;
    if (r < 0 || r >= height) continue;
    for (int du = -1; du <= 1; ++du) {
      const int c = u + du;
      if ((du == 0 && dv == 0) || c < 0 || c >= width) continue;
      same += columnLabels[size_t(r) * size_t(width) + size_t(c)] == id ? 1 : 0;
    }
  }
  return float(same) < tuning_.minSameNeighbours;
}

void ColumnLabeller::label(const PlanView& view, const std::vector<PlacedTrack>& placed,
                           const std::vector<PlacedTrack>& unclaimed, const int32_t* cellOfPixel,
                           const uint16_t* depthMm, const Plane& floor, uint16_t* labelsOut,
                           std::vector<TrackedUser>& users) {
  growColumns(view, placed, unclaimed);
  const FloorFrame frame = floorFrameOf(floor);
  struct Sums {
    int32_t count = 0;
    double x = 0.0, y = 0.0, z = 0.0, zSquared = 0.0;
  };
  std::array<Sums, kMaxUsers + 1> sums{};
  const int width = projection_.width();
  columnLabels_.resize(size_t(projection_.pixelCount()));
  for (int v = 0; v < projection_.height(); ++v) {
    const size_t rowStart = size_t(v) * size_t(width);
    const float yPerDepth = projection_.yPerDepth(v);
    for (int u = 0; u < width; ++u) {
      const size_t i = rowStart + size_t(u);
      const int32_t cell = cellOfPixel[i];
      uint16_t id = cell >= 0 ? ownerOfCell_[size_t(cell)] : uint16_t{0};
      const float z = float(depthMm[i]);
      if (id != 0 && view.furnitureTopMm[size_t(cell)] > 0.0f &&
          frame.heightMm(projection_.toWorld(u, v, z)) <= view.furnitureTopMm[size_t(cell)] + tuning_.furnitureToleranceMm) {
        id = 0;
      }
      columnLabels_[i] = id;
    }
  }
  // Then each pixel keeps its column's user unless it is a stray among its neighbours.
  const bool dropStrays = tuning_.minSameNeighbours > 0.0f;
  for (int v = 0; v < projection_.height(); ++v) {
    const size_t rowStart = size_t(v) * size_t(width);
    const float yPerDepth = projection_.yPerDepth(v);
    for (int u = 0; u < width; ++u) {
      const size_t i = rowStart + size_t(u);
      uint16_t id = columnLabels_[i];
      if (id != 0 && dropStrays && isStray(columnLabels_.data(), u, v)) id = 0;
      labelsOut[i] = id;
      if (id == 0) continue;
      const float z = float(depthMm[i]);
      Sums& s = sums[id];
      ++s.count;
      s.x += projection_.xPerDepth(u) * z;
      s.y += yPerDepth * z;
      s.z += z;
      s.zSquared += double(z) * z;
    }
  }
  std::array<bool, kMaxUsers + 1> headless{};
  for (const PlacedTrack& t : placed) headless[t.id] = t.headlessS > tuning_.maxSmallHeadlessS;
  users.clear();
  std::array<bool, kMaxUsers + 1> tooSmall{};
  bool anyTooSmall = false;
  for (uint16_t id = 1; id <= kMaxUsers; ++id) {
    const Sums& s = sums[id];
    if (s.count == 0) continue;
    if (headless[id] && s.zSquared * projection_.areaPerDepthSquared() < tuning_.minUserAreaMm2) {
      tooSmall[id] = anyTooSmall = true;
      continue;
    }
    const double n = s.count;
    users.push_back({id, s.count, {float(s.x / n), float(s.y / n), float(s.z / n)}});
  }
  if (!anyTooSmall) return;
  const size_t pixels = size_t(projection_.pixelCount());
  for (size_t i = 0; i < pixels; ++i) {
    if (tooSmall[labelsOut[i]]) labelsOut[i] = 0;
  }
}

}  // namespace corvane::people
