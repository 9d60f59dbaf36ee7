#include "ColumnLabeller.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace corvane::people {
namespace {

// Pixels labelled together: most of a view is nobody's, and a chunk where no pixel is anyone's
// needs nothing more.
constexpr int kChunk = 32;

// An owner entry with this bit set is a cell with furniture learnt in it: its pixels are checked
// against the furniture's top. The id is the entry's low 16 bits.
constexpr uint32_t kFurnitureBit = 1u << 16;

// Per chunk of a row: some pixel has an owner; some pixel's cell holds furniture.
constexpr uint8_t kChunkOwned = 1;
constexpr uint8_t kChunkFurniture = 2;

// Writes the owner of each pixel's cell into labelRow (owner[-1] is 0, for the pixels without a
// cell), and per chunk of kChunk pixels its kChunk flags. A gather from the table, built for AVX2
// and for any x86-64, the machine's best taken at load time.
__attribute__((target_clones("avx2", "default"))) void ownersOfRow(const int32_t* cellRow, const uint32_t* owner,
                                                                    int width, uint16_t* labelRow, uint8_t* chunkFlags) {
  for (int start = 0; start < width; start += kChunk) {
    const int end = std::min(start + kChunk, width);
    uint32_t any = 0;
    for (int u = start; u < end; ++u) {
      const uint32_t entry = owner[cellRow[u]];
      labelRow[u] = static_cast<uint16_t>(entry);
      any |= entry;
    }
    chunkFlags[start / kChunk] = uint8_t(((any & 0xffffu) != 0 ? kChunkOwned : 0) | ((any & kFurnitureBit) != 0 ? kChunkFurniture : 0));
  }
}

// Keeps each labelled pixel of a row that has at least minSame of its eight neighbours on its own
// user (above and below are the rows beside it, all 0 outside the view); the others are strays.
// Branch-free, so that it vectorises.
__attribute__((target_clones("avx2", "default"))) void keepRow(const uint16_t* __restrict above,
                                                                const uint16_t* __restrict row,
                                                                const uint16_t* __restrict below, int width,
                                                                int minSame, uint16_t* __restrict out) {
  const auto sameOf = [&](int u, int from, int to) {
    const uint16_t id = row[u];
    int same = 0;
    for (int c = from; c <= to; ++c) same += int(above[c] == id) + int(below[c] == id) + int(c != u && row[c] == id);
    return same;
  };
  for (int u = 1; u + 1 < width; ++u) {
    const uint16_t id = row[u];
    const int same = int(above[u - 1] == id) + int(above[u] == id) + int(above[u + 1] == id) + int(row[u - 1] == id) +
                     int(row[u + 1] == id) + int(below[u - 1] == id) + int(below[u] == id) + int(below[u + 1] == id);
    out[u] = same >= minSame ? id : 0;
  }
  // The first and last columns: what lies outside the view is no neighbour.
  out[0] = sameOf(0, 0, std::min(1, width - 1)) >= minSame ? row[0] : 0;
  if (width > 1) out[width - 1] = sameOf(width - 1, width - 2, width - 1) >= minSame ? row[width - 1] : 0;
}

// The sums of the pixels of one user in a chunk of a row (ids and depths from its first pixel,
// column first): whole numbers in lanes, so that it vectorises.
struct ChunkSums {
  uint64_t count, z, uz, zSquared;
};
__attribute__((target_clones("avx2", "default"))) ChunkSums sumsOf(const uint16_t* __restrict ids,
                                                                    const uint16_t* __restrict depth, int first, int n,
                                                                    uint16_t id) {
  // At most kChunk pixels: 32 columns times 639 times 65535 mm stays within 32 bits.
  uint32_t count = 0, z = 0, uz = 0;
  uint64_t zSquared = 0;
  for (int k = 0; k < n; ++k) {
    const uint32_t mine = ids[k] == id;
    const uint32_t d = depth[k] * mine;
    count += mine;
    z += d;
    uz += uint32_t(first + k) * d;
    zSquared += uint64_t(d) * d;
  }
  return {count, z, uz, zSquared};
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
  // For each seed, the others near enough to contest its cells: a cell within its reach lies
  // nearer to another's place than its reach plus their greater spread.
  rivals_.assign(seeds_.size(), {});
  for (size_t s = 0; s < seeds_.size(); ++s) {
    for (size_t t = 0; t < seeds_.size(); ++t) {
      const float greaterSpread = std::max(0.0f, tuning_.spreadPerHeight * (seeds_[t].topMm - seeds_[s].topMm));
      const float contested = 2.0f * tuning_.reachMm + greaterSpread;
      if (t != s && floorDistanceMm(seeds_[s].placeMm, seeds_[t].placeMm) < contested) rivals_[s].push_back(t);
    }
  }
  while (!ring_.empty()) {
    nextRing_.clear();
    for (const int at : ring_) {
      const uint32_t seed = owner[at];
      const FloorPoint place = seeds_[seed - 1u].placeMm;
      const std::vector<size_t>& rivals = rivals_[seed - 1u];
      const int column = at % g.columns;
      const int row = at / g.columns;
      for (int r = std::max(0, row - link); r <= std::min(g.rows - 1, row + link); ++r) {
        for (int c = std::max(0, column - link); c <= std::min(g.columns - 1, column + link); ++c) {
          const int cell = r * g.columns + c;
          if (open[cell] == 0) continue;
          const FloorPoint centre = g.centreOf(cell);
          const float distance = floorDistanceMm(centre, place);
          if (distance > tuning_.reachMm) continue;
          // More within someone else's spread: theirs, though their column may not reach it (the
          // part of someone behind that shows beside the one in front), or nobody's.
          const float mine = distance - tuning_.spreadPerHeight * seeds_[seed - 1u].topMm;
          if (std::any_of(rivals.begin(), rivals.end(), [&](size_t t) {
                const float theirs = floorDistanceMm(centre, seeds_[t].placeMm) - tuning_.spreadPerHeight * seeds_[t].topMm;
                return theirs < mine - tuning_.nearerMm;
              })) {
            continue;
          }
          owner[cell] = seed;
          open[cell] = 0;
          nextRing_.push_back(cell);
        }
      }
    }
    ring_.swap(nextRing_);
  }
  // From seed numbers to user ids: the cells of someone unclaimed are nobody's.
  const float* furnitureTop = view.furnitureTopMm.data();
  for (size_t i = 0; i < cells; ++i) {
    if (owner[i] == 0) continue;
    const uint32_t id = seeds_[owner[i] - 1u].id;
    owner[i] = id != 0 && furnitureTop[i] > 0.0f ? id | kFurnitureBit : id;
  }
}

void ColumnLabeller::labelColumns(const PlanView& view, const int32_t* cellOfPixel, const uint16_t* depthMm,
                                  const Plane& floor) {
  const FloorFrame frame = floorFrameOf(floor);
  // A pixel without a cell (-1) finds the 0 before the first cell's owner: nobody.
  const uint32_t* owner = ownerOfCell_.data() + 1;
  const int width = projection_.width();
  const int height = projection_.height();
  const int chunks = (width + kChunk - 1) / kChunk;
  chunkFlags_.resize(size_t(chunks) * size_t(height));
  columnLabels_.resize(size_t(projection_.pixelCount()));
  uint16_t* column = columnLabels_.data();
  for (int v = 0; v < height; ++v) {
    const size_t rowStart = size_t(v) * size_t(width);
    uint8_t* flags = chunkFlags_.data() + size_t(v) * size_t(chunks);
    ownersOfRow(cellOfPixel + rowStart, owner, width, column + rowStart, flags);
    for (int start = 0; start < width; start += kChunk) {
      if ((flags[start / kChunk] & kChunkFurniture) == 0) continue;
      for (int u = start; u < std::min(start + kChunk, width); ++u) {
        const size_t i = rowStart + size_t(u);
        if ((owner[cellOfPixel[i]] & kFurnitureBit) == 0) continue;
        const float furnitureTop = view.furnitureTopMm[size_t(cellOfPixel[i])];
        if (frame.heightMm(projection_.toWorld(u, v, float(depthMm[i]))) <= furnitureTop + tuning_.furnitureToleranceMm) {
          column[i] = 0;
        }
      }
    }
  }
}

void ColumnLabeller::keepAndSum(const uint16_t* depthMm, uint16_t* labelsOut, std::array<UserSums, kMaxUsers + 1>& sums) {
  const int width = projection_.width();
  const int height = projection_.height();
  const int chunks = (width + kChunk - 1) / kChunk;
  const uint16_t* column = columnLabels_.data();
  // 0 keeps every pixel; nine or more would drop them all.
  const int minSame = std::clamp(static_cast<int>(std::ceil(tuning_.minSameNeighbours)), 0, 9);
  noneRow_.assign(size_t(width), 0);
  const auto columnRow = [&](int v) { return v >= 0 && v < height ? column + size_t(v) * size_t(width) : noneRow_.data(); };
  for (int v = 0; v < height; ++v) {
    const size_t rowStart = size_t(v) * size_t(width);
    const uint8_t* flags = chunkFlags_.data() + size_t(v) * size_t(chunks);
    uint16_t* out = labelsOut + rowStart;
    if (std::none_of(flags, flags + chunks, [](uint8_t f) { return (f & kChunkOwned) != 0; })) {
      std::fill(out, out + width, uint16_t{0});
      continue;
    }
    keepRow(columnRow(v - 1), columnRow(v), columnRow(v + 1), width, minSame, out);
    const uint16_t* depthRow = depthMm + rowStart;
    for (int start = 0; start < width; start += kChunk) {
      if ((flags[start / kChunk] & kChunkOwned) == 0) continue;
      const int n = std::min(kChunk, width - start);
      const uint16_t* ids = out + start;
      const uint16_t id = *std::max_element(ids, ids + n);
      if (id == 0) continue;
      // Mostly one user in a chunk: summed in lanes. Where two meet, pixel by pixel.
      if (std::all_of(ids, ids + n, [id](uint16_t other) { return other == 0 || other == id; })) {
        const ChunkSums c = sumsOf(ids, depthRow + start, start, n, id);
        UserSums& s = sums[id];
        s.count += c.count;
        s.z += c.z;
        s.uz += c.uz;
        s.vz += uint64_t(v) * c.z;
        s.zSquared += c.zSquared;
        continue;
      }
      for (int k = 0; k < n; ++k) {
        if (ids[k] == 0) continue;
        const uint64_t depth = depthRow[start + k];
        UserSums& s = sums[ids[k]];
        ++s.count;
        s.z += depth;
        s.uz += uint64_t(start + k) * depth;
        s.vz += uint64_t(v) * depth;
        s.zSquared += depth * depth;
      }
    }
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
    const bool small = double(s.zSquared) * projection_.areaPerDepthSquared() < tuning_.minUserAreaMm2 &&
                       double(s.count) < tuning_.minUserViewShare * projection_.pixelCount();
    if (headless[id] && small) {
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
