#include "PlanViewBuilder.h"

#include <algorithm>

namespace corvane::people {
namespace {

// Per-column and per-row parts of a linear function of the real-world point: for a pixel at
// (u, v) with depth z the value is z * (column[u] + row[v]) - offset.
struct PixelLinear {
  std::vector<float> column;
  std::vector<float> row;
  float offset = 0.0f;
};

PixelLinear linearOf(const Projection& projection, Vec3 axis, Vec3 origin) {
  PixelLinear f;
  f.column.resize(static_cast<size_t>(projection.width()));
  f.row.resize(static_cast<size_t>(projection.height()));
  for (int u = 0; u < projection.width(); ++u) f.column[static_cast<size_t>(u)] = axis.x * projection.xPerDepth(u);
  for (int v = 0; v < projection.height(); ++v) {
    f.row[static_cast<size_t>(v)] = axis.y * projection.yPerDepth(v) + axis.z;
  }
  f.offset = dot(axis, origin);
  return f;
}


// What maps one row's depths to cells: per-column factors and the constants of the three axes.
struct CellMapping {
  const float* hColumn;
  const float* aColumn;
  const float* bColumn;
  float hOffset, aOffset, bOffset;
  float inverseCell, columns, rows;
  int columnsInt;
  float minDepth, maxDepth, minHeight, maxHeight;
  float mixedStepRatio;
};

// Whether z lies between its two neighbours a and b, more than step away from each: a pixel whose
// reading mixes the two surfaces of a depth edge. Without a reading on either side it cannot tell.
inline bool between(float a, float z, float b, float step) {
  const float fromA = z - a;
  const float toB = b - z;
  return (a > 0.0f) & (b > 0.0f) & ((std::min(fromA, toB) > step) | (std::max(fromA, toB) < -step));
}

// Whether a pixel at depth z and height h is in the range and the band of heights that count.
inline bool inBand(const CellMapping& m, float z, float h) {
  return (z >= m.minDepth) & (z <= m.maxDepth) & (h >= m.minHeight) & (h <= m.maxHeight);
}

// Pixels looked at together: most of a view is floor, wall above the band or no reading, and a
// chunk with no pixel in the band needs none of the rest of the work.
constexpr int kChunk = 32;

// The neighbour's reading, or the one beyond it where it has none: a mixed pixel often borders the
// hole of a projector shadow or a lost far reading, with the other surface one pixel on.
inline float nearestReading(float next, float beyond) { return next > 0.0f ? next : beyond; }

// Branch-free within a chunk, so that it vectorises: every test is a mask. Built twice, for AVX2
// and for any x86-64, and the machine's best is taken at load time. The rows are the depths as
// floats; above2, above, below and below2 are the neighbouring rows, two on either side.
// Mixed pixels (between their neighbours across a depth edge, along the row or the column) get no
// cell: they float in the air between a person and what is behind. Each pixel's height goes to
// heightRow, for the count that follows (only where it has a cell). The rows overlap neither one
// another nor the outputs (__restrict): the compiler need not check that for each at run time.
__attribute__((target_clones("avx2", "default"))) void cellsOfRow(const CellMapping& m, const float* __restrict above2,
                                                                   const float* __restrict above,
                                                                   const float* __restrict row,
                                                                   const float* __restrict below,
                                                                   const float* __restrict below2, float hRow,
                                                                   float aRow, float bRow, int width,
                                                                   int32_t* __restrict cellRow,
                                                                   float* __restrict heightRow) {
  // The first two and last two columns have no neighbours on one side: they are the view's edge.
  for (int start = 2; start + 2 < width; start += kChunk) {
    const int end = std::min(start + kChunk, width - 2);
    if (end - start == kChunk) {
      int any = 0;
      for (int u = start; u < start + kChunk; ++u) any |= inBand(m, row[u], row[u] * (m.hColumn[u] + hRow) - m.hOffset);
      if (any == 0) {
        std::fill(cellRow + start, cellRow + start + kChunk, -1);
        continue;
      }
    }
    for (int u = start; u < end; ++u) {
      const float z = row[u];
      const float step = m.mixedStepRatio * z;
      const bool mixed =
          between(nearestReading(row[u - 1], row[u - 2]), z, nearestReading(row[u + 1], row[u + 2]), step) |
          between(nearestReading(above[u], above2[u]), z, nearestReading(below[u], below2[u]), step);
      const float h = z * (m.hColumn[u] + hRow) - m.hOffset;
      const float c = (z * (m.aColumn[u] + aRow) - m.aOffset) * m.inverseCell;
      const float r = (z * (m.bColumn[u] + bRow) - m.bOffset) * m.inverseCell;
      const bool inside = inBand(m, z, h) & (c >= 0.0f) & (c < m.columns) & (r >= 0.0f) & (r < m.rows) & !mixed;
      const int32_t cell = static_cast<int32_t>(std::clamp(r, 0.0f, m.rows - 1.0f)) * m.columnsInt +
                           static_cast<int32_t>(std::clamp(c, 0.0f, m.columns - 1.0f));
      cellRow[u] = inside ? cell : -1;
      heightRow[u] = h;
    }
  }
  cellRow[0] = cellRow[1] = -1;
  cellRow[width - 2] = cellRow[width - 1] = -1;
}

// One row of depths as floats.
__attribute__((target_clones("avx2", "default"))) void floatsOfRow(const uint16_t* depthRow, int width, float* out) {
  for (int u = 0; u < width; ++u) out[u] = float(depthRow[u]);
}

// How many stretches of a row are counted side by side (see countRow).
constexpr int kStretches = 4;

// A cell's count of pixels and its sum of their squared depths share one 64-bit word, so that one
// addition counts a pixel: the sum in the low 42 bits (a cell holds at most about 35 000 pixels,
// those of a 50 mm wide stripe at the nearest range over the view's height, and 35 000 times the
// square of 9 m is below 2^42), the count above it.
constexpr int kPixelCountShift = 42;
constexpr uint64_t kOnePixel = uint64_t{1} << kPixelCountShift;
constexpr uint64_t kDepthSquaredMask = kOnePixel - 1;

// Adds one pixel with a cell to it: one to the cell's pixels, z^2 to its sum of squared depths,
// its height to the cell's top.
inline void countPixel(int32_t cell, uint32_t z, float height, uint64_t* depthSquared, float* top) {
  if (cell < 0) return;
  const size_t at = static_cast<size_t>(cell);
  depthSquared[at] += uint64_t{z * z} + kOnePixel;
  top[at] = std::max(top[at], height);
}

// Counts one row's pixels into their cells. Neighbouring pixels mostly fall in one cell, and each
// addition to a cell waits for the last one to be stored: four stretches of the row, a quarter of
// it apart (and so in other cells), are counted side by side to keep the core busy meanwhile.
void countRow(const int32_t* cellRow, const uint16_t* depthRow, const float* heightRow, int width,
              uint64_t* depthSquared, float* top) {
  const int stretch = width / kStretches;
  for (int k = 0; k < stretch; ++k) {
    for (int s = 0; s < kStretches; ++s) {
      const int u = k + s * stretch;
      countPixel(cellRow[u], depthRow[u], heightRow[u], depthSquared, top);
    }
  }
  for (int u = kStretches * stretch; u < width; ++u) countPixel(cellRow[u], depthRow[u], heightRow[u], depthSquared, top);
}

}  // namespace

PlanViewBuilder::PlanViewBuilder(const Projection& projection, const PlanViewTuning& tuning)
    : projection_(projection), tuning_(tuning) {
  // 12 m across and 11 m along cover the view of a level sensor out to its range.
  shape_.cellMm = tuning.cellMm;
  shape_.minAcrossMm = -6000.0f;
  shape_.minAlongMm = -1000.0f;
  shape_.columns = static_cast<int>(std::ceil(12000.0f / tuning.cellMm));
  shape_.rows = static_cast<int>(std::ceil(11000.0f / tuning.cellMm));
}

void PlanViewBuilder::build(const uint16_t* depthMm, const Plane& floor, PlanView& view, int32_t* cellOfPixel,
                             std::optional<float> ceilingMm) {
  const FloorFrame frame = floorFrameOf(floor);
  const float maxHeightMm =
      ceilingMm ? std::min(tuning_.maxHeightMm, *ceilingMm - tuning_.ceilingMarginMm) : tuning_.maxHeightMm;
  const float structureTopMm = tuning_.structureTopMm - (tuning_.maxHeightMm - maxHeightMm);
  const PixelLinear height = linearOf(projection_, frame.up, frame.origin);
  const PixelLinear across = linearOf(projection_, frame.across, frame.origin);
  const PixelLinear along = linearOf(projection_, frame.along, frame.origin);
  const CellMapping mapping{height.column.data(),
                            across.column.data(),
                            along.column.data(),
                            height.offset,
                            across.offset + shape_.minAcrossMm,
                            along.offset + shape_.minAlongMm,
                            1.0f / shape_.cellMm,
                            float(shape_.columns),
                            float(shape_.rows),
                            shape_.columns,
                            tuning_.minDepthMm,
                            tuning_.maxDepthMm,
                            tuning_.minHeightMm,
                            maxHeightMm,
                            tuning_.mixedStepRatio};
  const int width = projection_.width();
  const int rows = projection_.height();
  const size_t cells = static_cast<size_t>(shape_.cellCount());
  depthSquaredSum_.assign(cells, 0);
  view.topMm.assign(cells, 0.0f);
  heightRow_.resize(static_cast<size_t>(width));
  // Five rows of depths as floats, two above, this one and two below, in turn.
  floatRows_.resize(5 * static_cast<size_t>(width));
  const auto floatRow = [&](int v) { return floatRows_.data() + static_cast<size_t>(v % 5) * static_cast<size_t>(width); };
  const auto depthRow = [&](int v) { return depthMm + static_cast<size_t>(v) * static_cast<size_t>(width); };
  for (int v = 0; v < std::min(rows, 2); ++v) floatsOfRow(depthRow(v), width, floatRow(v));
  for (int v = 0; v < rows; ++v) {
    if (v + 2 < rows) floatsOfRow(depthRow(v + 2), width, floatRow(v + 2));
    // The top and bottom rows take themselves as the missing neighbour: nothing lies between.
    const float* above = floatRow(v > 0 ? v - 1 : v);
    const float* below = floatRow(v + 1 < rows ? v + 1 : v);
    const float* above2 = v > 1 ? floatRow(v - 2) : above;
    const float* below2 = v + 2 < rows ? floatRow(v + 2) : below;
    const size_t row = static_cast<size_t>(v);
    int32_t* cellRow = cellOfPixel + row * static_cast<size_t>(width);
    cellsOfRow(mapping, above2, above, floatRow(v), below, below2, height.row[row], across.row[row], along.row[row], width,
               cellRow, heightRow_.data());
    countRow(cellRow, depthRow(v), heightRow_.data(), width, depthSquaredSum_.data(), view.topMm.data());
  }
  view.shape = shape_;
  view.linkCells = std::max(1, static_cast<int>(std::ceil(tuning_.maxDepthStepMm / shape_.cellMm)));
  // A cell's area is z^2 times the pixel's solid angle, summed: the sums of squares are whole
  // numbers, exact in any order.
  view.areaMm2.resize(cells);
  view.pixels.resize(cells);
  view.viewPixels = projection_.pixelCount();
  const double areaPerDepthSquared = projection_.areaPerDepthSquared();
  for (size_t i = 0; i < cells; ++i) {
    view.areaMm2[i] = float(double(depthSquaredSum_[i] & kDepthSquaredMask) * areaPerDepthSquared);
    view.pixels[i] = uint32_t(depthSquaredSum_[i] >> kPixelCountShift);
  }
  markViewEdge(cellOfPixel, view);
  view.structure.resize(cells);
  for (size_t i = 0; i < cells; ++i) {
    const bool cutAbove = (view.viewEdge[i] & PlanView::kTopEdge) != 0;
    view.structure[i] = view.topMm[i] > structureTopMm                             ? PlanView::kTall
                        : cutAbove && view.topMm[i] > tuning_.cutStructureTopMm ? PlanView::kCutTall
                                                                                 : 0;
  }
  markBehindTall(view, structureTopMm);
}

void PlanViewBuilder::markBehindTall(PlanView& view, float structureTopMm) const {
  // Nothing shows behind a wall or a tall cupboard: what lies beyond one, within a depth step on the
  // same line of sight, is its own readings that the noise pushed back, cut off below its top (a
  // row of head-high tops along a far wall seen from low down).
  const int cells = shape_.cellCount();
  const float stepMm = 0.5f * shape_.cellMm;
  for (int cell = 0; cell < cells; ++cell) {
    const size_t i = static_cast<size_t>(cell);
    if (view.areaMm2[i] <= 0.0f || view.structure[i] != 0) continue;
    const FloorPoint p = shape_.centreOf(cell);
    const float range = std::hypot(p.acrossMm, p.alongMm);
    if (range <= tuning_.maxDepthStepMm) continue;
    for (float back = stepMm; back <= tuning_.maxDepthStepMm; back += stepMm) {
      const float keep = (range - back) / range;
      const int nearer = shape_.cellAt({p.acrossMm * keep, p.alongMm * keep});
      if (nearer >= 0 && nearer != cell && view.topMm[static_cast<size_t>(nearer)] > structureTopMm &&
          float(view.pixels[static_cast<size_t>(nearer)]) >= tuning_.minWallPixels) {
        view.structure[i] = PlanView::kBehindTall;
        break;
      }
    }
  }
}

void PlanViewBuilder::markViewEdge(const int32_t* cellOfPixel, PlanView& view) const {
  view.viewEdge.assign(static_cast<size_t>(shape_.cellCount()), 0);
  const int width = projection_.width();
  const int height = projection_.height();
  const int margin = std::min(static_cast<int>(tuning_.viewEdgePx), std::min(width, height));
  auto mark = [&](int u, int v, uint8_t edge) {
    const int32_t cell = cellOfPixel[static_cast<size_t>(v) * static_cast<size_t>(width) + static_cast<size_t>(u)];
    if (cell >= 0) view.viewEdge[static_cast<size_t>(cell)] |= edge;
  };
  for (int v = 0; v < height; ++v) {
    for (int k = 0; k < margin; ++k) {
      mark(k, v, PlanView::kSideEdge);
      mark(width - 1 - k, v, PlanView::kSideEdge);
    }
  }
  for (int v = 0; v < margin; ++v) {
    for (int u = 0; u < width; ++u) mark(u, v, PlanView::kTopEdge);
  }
}

}  // namespace corvane::people
