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

void ColumnLabeller::growColumns(const PlanView& view, const std::vector<PlacedTrack>& placed,
                                 const std::vector<PlacedTrack>& unclaimed) {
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
  seeds_.clear();
  ring_.clear();
  // Users first, so that someone unclaimed standing on a user's seed cell does not take it.
  for (const auto* group : {&placed, &unclaimed}) {
    for (const PlacedTrack& t : *group) {
      if (t.seedCell < 0 || owner[t.seedCell] != 0) continue;
      seeds_.push_back(t);
      owner[t.seedCell] = uint32_t(seeds_.size());
      open[t.seedCell] = 0;
      ring_.push_back(t.seedCell);
    }
  }
  while (!ring_.empty()) {
    nextRing_.clear();
    for (const int at : ring_) {
      const uint32_t seed = owner[at];
      const FloorPoint place = seeds_[seed - 1u].placeMm;
      const int column = at % g.columns;
      const int row = at / g.columns;
      for (int r = std::max(0, row - link); r <= std::min(g.rows - 1, row + link); ++r) {
        for (int c = std::max(0, column - link); c <= std::min(g.columns - 1, column + link); ++c) {
          const int cell = r * g.columns + c;
          if (open[cell] == 0) continue;
          if (floorDistanceMm(g.centreOf(cell), place) > tuning_.reachMm) continue;
          owner[cell] = seed;
          open[cell] = 0;
          nextRing_.push_back(cell);
        }
      }
    }
    ring_.swap(nextRing_);
  }
  // From seed numbers to user ids: the cells of someone unclaimed are nobody's.
  for (size_t i = 0; i < cells; ++i) {
    if (owner[i] != 0) owner[i] = seeds_[owner[i] - 1u].id;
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

void ColumnLabeller::labelColumns(const PlanView& view, const int32_t* cellOfPixel, const uint16_t* depthMm,
                                  const Plane& floor) {
  const FloorFrame frame = floorFrameOf(floor);
  // A pixel without a cell (-1) finds the 0 before the first cell's owner: nobody.
  const uint32_t* owner = ownerOfCell_.data() + 1;
  const int width = projection_.width();
  const int height = projection_.height();
  const int chunks = (width + kChunk - 1) / kChunk;
  chunkOwned_.resize(size_t(chunks) * size_t(height));
  columnLabels_.resize(size_t(projection_.pixelCount()));
  uint16_t* column = columnLabels_.data();
  for (int v = 0; v < height; ++v) {
    const size_t rowStart = size_t(v) * size_t(width);
    uint8_t* owned = chunkOwned_.data() + size_t(v) * size_t(chunks);
    ownersOfRow(cellOfPixel + rowStart, owner, width, column + rowStart, owned);
    for (int start = 0; start < width; start += kChunk) {
      if (owned[start / kChunk] == 0) continue;
      for (int u = start; u < std::min(start + kChunk, width); ++u) {
        const size_t i = rowStart + size_t(u);
        if (column[i] == 0) continue;
        const float furnitureTop = view.furnitureTopMm[size_t(cellOfPixel[i])];
        if (furnitureTop > 0.0f &&
            frame.heightMm(projection_.toWorld(u, v, float(depthMm[i]))) <= furnitureTop + tuning_.furnitureToleranceMm) {
          column[i] = 0;
        }
      }
    }
  }
}

void ColumnLabeller::keepAndSum(const uint16_t* depthMm, uint16_t* labelsOut, std::array<UserSums, kMaxUsers + 1>& sums) const {
  const int width = projection_.width();
  const int height = projection_.height();
  const int chunks = (width + kChunk - 1) / kChunk;
  const uint16_t* column = columnLabels_.data();
  const bool dropStrays = tuning_.minSameNeighbours > 0.0f;
  // The pixels of one user that come one after the other along a row are summed apart and added
  // to the user's sums when another user's pixel comes or the row ends: whole numbers, so each
  // addition waits a cycle at most, and no store waits on the last one.
  uint16_t current = 0;
  uint64_t count = 0, z = 0, uz = 0, zSquared = 0;
  const auto flush = [&](uint64_t v) {
    UserSums& s = sums[current];
    s.count += count;
    s.z += z;
    s.uz += uz;
    s.vz += v * z;
    s.zSquared += zSquared;
    count = z = uz = zSquared = 0;
  };
  std::copy(column, column + projection_.pixelCount(), labelsOut);
  for (int v = 0; v < height; ++v) {
    const size_t rowStart = size_t(v) * size_t(width);
    const uint8_t* owned = chunkOwned_.data() + size_t(v) * size_t(chunks);
    for (int start = 0; start < width; start += kChunk) {
      if (owned[start / kChunk] == 0) continue;
      for (int u = start; u < std::min(start + kChunk, width); ++u) {
        const size_t i = rowStart + size_t(u);
        const uint16_t id = column[i];
        if (id == 0) continue;
        // Inside a run of its user along the row: no stray, the usual case, taken at once.
        const bool insideRun = u > 0 && u + 1 < width && column[i - 1] == id && column[i + 1] == id;
        if (dropStrays && !insideRun && isStray(column, u, v)) {
          labelsOut[i] = 0;
          continue;
        }
        if (id != current) {
          flush(uint64_t(v));
          current = id;
        }
        const uint64_t depth = depthMm[i];
        ++count;
        z += depth;
        uz += uint64_t(u) * depth;
        zSquared += depth * depth;
      }
    }
    flush(uint64_t(v));
  }
}

void ColumnLabeller::reportUsers(const std::vector<PlacedTrack>& placed, const std::array<UserSums, kMaxUsers + 1>& sums,
                                 uint16_t* labelsOut, std::vector<TrackedUser>& users) const {
  std::array<bool, kMaxUsers + 1> headless{};
  for (const PlacedTrack& t : placed) headless[t.id] = t.headlessS > tuning_.maxSmallHeadlessS;
  users.clear();
  std::array<bool, kMaxUsers + 1> tooSmall{};
  bool anyTooSmall = false;
  for (uint16_t id = 1; id <= kMaxUsers; ++id) {
    const UserSums& s = sums[id];
    if (s.count == 0) continue;
    if (headless[id] && double(s.zSquared) * projection_.areaPerDepthSquared() < tuning_.minUserAreaMm2) {
      tooSmall[id] = anyTooSmall = true;
      continue;
    }
    // A pixel with a cell has a reading, so z is more than 0 wherever count is.
    const double zSum = double(s.z);
    const float meanZ = float(zSum / double(s.count));
    users.push_back({id, int32_t(s.count),
                     {projection_.xPerDepthAt(double(s.uz) / zSum) * meanZ, projection_.yPerDepthAt(double(s.vz) / zSum) * meanZ,
                      meanZ}});
  }
  if (!anyTooSmall) return;
  const size_t pixels = size_t(projection_.pixelCount());
  for (size_t i = 0; i < pixels; ++i) {
    if (tooSmall[labelsOut[i]]) labelsOut[i] = 0;
  }
}

void ColumnLabeller::label(const PlanView& view, const std::vector<PlacedTrack>& placed,
                           const std::vector<PlacedTrack>& unclaimed, const int32_t* cellOfPixel,
                           const uint16_t* depthMm, const Plane& floor, uint16_t* labelsOut,
                           std::vector<TrackedUser>& users) {
  growColumns(view, placed, unclaimed);
  // First each pixel takes its column's user, unless it is no higher than the furniture learnt in
  // its cell; then each keeps it unless it is a stray among its neighbours, and the users are summed.
  labelColumns(view, cellOfPixel, depthMm, floor);
  std::array<UserSums, kMaxUsers + 1> sums{};
  keepAndSum(depthMm, labelsOut, sums);
  reportUsers(placed, sums, labelsOut, users);
}

}  // namespace corvane::people
