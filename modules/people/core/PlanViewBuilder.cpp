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
  return (a > 0.0f) & (b > 0.0f) & ((z - a) * (b - z) > 0.0f) & (std::fabs(z - a) > step) & (std::fabs(b - z) > step);
}

// The neighbour's reading, or the one beyond it where it has none: a mixed pixel often borders the
// hole of a projector shadow or a lost far reading, with the other surface one pixel on.
// Written without a branch, so that the row loop vectorises.
inline float nearestReading(uint16_t next, uint16_t beyond) {
  const uint32_t none = uint32_t(next == 0) * 0xFFFFu;
  return float(uint32_t(next) | (uint32_t(beyond) & none));
}

// Branch-free, so that it vectorises: every test is a mask. Built twice, for AVX2 and for any
// x86-64, and the machine's best is taken at load time.
// Mixed pixels (between their neighbours across a depth edge, along the row or the column) get no
// cell: they float in the air between a person and what is behind.
__attribute__((target_clones("avx2", "default"))) void cellsOfRow(const CellMapping& m, const uint16_t* above2,
                                                                   const uint16_t* above, const uint16_t* depthRow,
                                                                   const uint16_t* below, const uint16_t* below2,
                                                                   float hRow, float aRow, float bRow, int width,
                                                                   int32_t* cellRow) {
  // The first two and last two columns have no neighbours on one side: they are the view's edge.
  for (int u = 2; u + 2 < width; ++u) {
    const float z = float(depthRow[u]);
    const float step = m.mixedStepRatio * z;
    const bool mixed = between(nearestReading(depthRow[u - 1], depthRow[u - 2]), z,
                               nearestReading(depthRow[u + 1], depthRow[u + 2]), step) |
                       between(nearestReading(above[u], above2[u]), z, nearestReading(below[u], below2[u]), step);
    const float h = z * (m.hColumn[u] + hRow) - m.hOffset;
    const float c = (z * (m.aColumn[u] + aRow) - m.aOffset) * m.inverseCell;
    const float r = (z * (m.bColumn[u] + bRow) - m.bOffset) * m.inverseCell;
    const bool inside = (z >= m.minDepth) & (z <= m.maxDepth) & (h >= m.minHeight) & (h <= m.maxHeight) &
                        (c >= 0.0f) & (c < m.columns) & (r >= 0.0f) & (r < m.rows) & !mixed;
    const int32_t cell = static_cast<int32_t>(std::clamp(r, 0.0f, m.rows - 1.0f)) * m.columnsInt +
                         static_cast<int32_t>(std::clamp(c, 0.0f, m.columns - 1.0f));
    cellRow[u] = inside ? cell : -1;
  }
  cellRow[0] = cellRow[1] = -1;
  cellRow[width - 2] = cellRow[width - 1] = -1;
}

// Sums each cell's area (z^2 times the pixel's solid angle) and keeps its top.
void countPoints(const Projection& projection, const uint16_t* depthMm, const int32_t* cellOfPixel,
                 const PixelLinear& height, PlanView& view) {
  view.areaMm2.assign(static_cast<size_t>(view.shape.cellCount()), 0.0f);
  view.topMm.assign(static_cast<size_t>(view.shape.cellCount()), 0.0f);
  const int width = projection.width();
  for (int v = 0; v < projection.height(); ++v) {
    const size_t rowStart = static_cast<size_t>(v) * static_cast<size_t>(width);
    const float hRow = height.row[static_cast<size_t>(v)];
    // Neighbouring pixels mostly fall in one cell: their sums are kept here until the cell changes,
    // instead of going through memory pixel by pixel.
    int32_t current = -1;
    float area = 0.0f;
    float top = 0.0f;
    for (int u = 0; u <= width; ++u) {
      const int32_t cell = u < width ? cellOfPixel[rowStart + static_cast<size_t>(u)] : -1;
      if (cell != current) {
        if (current >= 0) {
          view.areaMm2[static_cast<size_t>(current)] += area;
          float& kept = view.topMm[static_cast<size_t>(current)];
          kept = std::max(kept, top);
        }
        current = cell;
        area = 0.0f;
        top = 0.0f;
      }
      if (cell < 0) continue;
      const float z = float(depthMm[rowStart + static_cast<size_t>(u)]);
      area += z * z;
      top = std::max(top, z * (height.column[static_cast<size_t>(u)] + hRow) - height.offset);
    }
  }
  const float areaPerDepthSquared = projection.areaPerDepthSquared();
  for (float& a : view.areaMm2) a *= areaPerDepthSquared;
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

void PlanViewBuilder::build(const uint16_t* depthMm, const Plane& floor, PlanView& view, int32_t* cellOfPixel) const {
  const FloorFrame frame = floorFrameOf(floor);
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
                            tuning_.maxHeightMm,
                            tuning_.mixedStepRatio};
  const size_t width = static_cast<size_t>(projection_.width());
  const int rows = projection_.height();
  for (int v = 0; v < rows; ++v) {
    const size_t row = static_cast<size_t>(v);
    const uint16_t* depthRow = depthMm + row * width;
    // The top and bottom rows take themselves as the missing neighbour: nothing lies between.
    const uint16_t* above = v > 0 ? depthRow - width : depthRow;
    const uint16_t* below = v + 1 < rows ? depthRow + width : depthRow;
    const uint16_t* above2 = v > 1 ? depthRow - 2 * width : above;
    const uint16_t* below2 = v + 2 < rows ? depthRow + 2 * width : below;
    cellsOfRow(mapping, above2, above, depthRow, below, below2, height.row[row], across.row[row], along.row[row], projection_.width(),
               cellOfPixel + row * width);
  }
  view.shape = shape_;
  view.linkCells = std::max(1, static_cast<int>(std::ceil(tuning_.maxDepthStepMm / shape_.cellMm)));
  countPoints(projection_, depthMm, cellOfPixel, height, view);
  markViewEdge(cellOfPixel, view);
  view.structure.resize(static_cast<size_t>(shape_.cellCount()));
  for (size_t i = 0; i < view.structure.size(); ++i) {
    const bool cutAbove = (view.viewEdge[i] & PlanView::kTopEdge) != 0;
    view.structure[i] = view.topMm[i] > tuning_.structureTopMm                     ? PlanView::kTall
                        : cutAbove && view.topMm[i] > tuning_.cutStructureTopMm ? PlanView::kCutTall
                                                                                 : 0;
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
