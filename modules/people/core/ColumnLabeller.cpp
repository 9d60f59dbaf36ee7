#include "ColumnLabeller.h"

#include <algorithm>
#include <array>

namespace corvane::people {
namespace {

// Pixels labelled together: most of a view is nobody's, and a chunk where no pixel is anyone's
// needs nothing more.
constexpr int kChunk = 32;

// Writes the owner of each pixel's cell into labelRow (owner[-1] is 0, for the pixels without a
// cell), and per chunk of kChunk pixels whether any of them has an owner. A gather from the table,
// built for AVX2 and for any x86-64, the machine's best taken at load time.
__attribute__((target_clones("avx2", "default"))) void ownersOfRow(const int32_t* cellRow, const uint32_t* owner,
                                                                    int width, uint16_t* labelRow, uint8_t* chunkOwned) {
  for (int start = 0; start < width; start += kChunk) {
    const int end = std::min(start + kChunk, width);
    uint32_t any = 0;
    for (int u = start; u < end; ++u) {
      const uint32_t id = owner[cellRow[u]];
      labelRow[u] = static_cast<uint16_t>(id);
      any |= id;
    }
    chunkOwned[start / kChunk] = any != 0;
  }
}

}  // namespace

void ColumnLabeller::growColumns(const PlanView& view, const std::vector<PlacedTrack>& placed) {
  const GridShape& g = view.shape;
  const int link = view.linkCells;
  const size_t cells = static_cast<size_t>(g.cellCount());
  ownerOfCell_.assign(cells + 1, 0);
  uint32_t* owner = ownerOfCell_.data() + 1;
  // What a user may take: a cell with points, neither structure nor still, not taken yet.
  // Plain pointers: through the vectors, each byte stored could be their own bookkeeping (a byte
  // may alias anything), which keeps the loop from vectorising.
  open_.resize(cells);
  uint8_t* open = open_.data();
  const float* area = view.areaMm2.data();
  const uint8_t* structure = view.structure.data();
  const uint8_t* still = view.stillCell.data();
  for (size_t i = 0; i < cells; ++i) open[i] = uint8_t((area[i] > 0.0f) & (structure[i] == 0) & (still[i] == 0));
  std::array<FloorPoint, kMaxUsers + 1> placeOf{};
  ring_.clear();
  for (const PlacedTrack& t : placed) {
    if (t.seedCell < 0 || owner[t.seedCell] != 0) continue;
    owner[t.seedCell] = t.id;
    open_[size_t(t.seedCell)] = 0;
    placeOf[t.id] = t.placeMm;
    ring_.push_back(t.seedCell);
  }
  while (!ring_.empty()) {
    nextRing_.clear();
    for (const int at : ring_) {
      const uint16_t id = static_cast<uint16_t>(owner[at]);
      const int column = at % g.columns;
      const int row = at / g.columns;
      for (int r = std::max(0, row - link); r <= std::min(g.rows - 1, row + link); ++r) {
        for (int c = std::max(0, column - link); c <= std::min(g.columns - 1, column + link); ++c) {
          const int cell = r * g.columns + c;
          if (open_[size_t(cell)] == 0) continue;
          if (floorDistanceMm(g.centreOf(cell), placeOf[id]) > tuning_.reachMm) continue;
          owner[cell] = id;
          open_[size_t(cell)] = 0;
          nextRing_.push_back(cell);
        }
      }
    }
    ring_.swap(nextRing_);
  }
}

void ColumnLabeller::label(const PlanView& view, const std::vector<PlacedTrack>& placed, const int32_t* cellOfPixel,
                           const uint16_t* depthMm, const Plane& floor, uint16_t* labelsOut,
                           std::vector<TrackedUser>& users) {
  growColumns(view, placed);
  const FloorFrame frame = floorFrameOf(floor);
  struct Sums {
    int32_t count = 0;
    double x = 0.0, y = 0.0, z = 0.0, zSquared = 0.0;
  };
  std::array<Sums, kMaxUsers + 1> sums{};
  // A pixel without a cell (-1) finds the 0 before the first cell's owner: nobody.
  const uint32_t* owner = ownerOfCell_.data() + 1;
  // The sums of the user whose pixels come one after the other, kept out of memory until another
  // user's pixel comes: the same additions in the same order, without a wait on each store.
  uint16_t current = 0;
  Sums run;
  const int width = projection_.width();
  chunkOwned_.resize(size_t((width + kChunk - 1) / kChunk));
  for (int v = 0; v < projection_.height(); ++v) {
    const size_t rowStart = size_t(v) * size_t(width);
    ownersOfRow(cellOfPixel + rowStart, owner, width, labelsOut + rowStart, chunkOwned_.data());
    const float yPerDepth = projection_.yPerDepth(v);
    for (int start = 0; start < width; start += kChunk) {
      if (chunkOwned_[size_t(start / kChunk)] == 0) continue;
      for (int u = start; u < std::min(start + kChunk, width); ++u) {
        const size_t i = rowStart + size_t(u);
        const uint16_t id = labelsOut[i];
        if (id == 0) continue;
        const float z = float(depthMm[i]);
        const float furnitureTop = view.furnitureTopMm[size_t(cellOfPixel[i])];
        if (furnitureTop > 0.0f &&
            frame.heightMm(projection_.toWorld(u, v, z)) <= furnitureTop + tuning_.furnitureToleranceMm) {
          labelsOut[i] = 0;
          continue;
        }
        if (id != current) {
          sums[current] = run;
          run = sums[id];
          current = id;
        }
        ++run.count;
        run.x += projection_.xPerDepth(u) * z;
        run.y += yPerDepth * z;
        run.z += z;
        run.zSquared += double(z) * z;
      }
    }
  }
  sums[current] = run;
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
