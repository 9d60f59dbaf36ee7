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
  const int width = projection_.width();
  const float inverseCell = 1.0f / shape_.cellMm;
  const float columns = float(shape_.columns);
  const float rows = float(shape_.rows);
  const float minDepth = tuning_.minDepthMm;
  const float maxDepth = tuning_.maxDepthMm;
  const float minHeight = tuning_.minHeightMm;
  const float maxHeight = tuning_.maxHeightMm;
  const float maxColumn = columns - 1.0f;
  const float maxRow = rows - 1.0f;
  const float acrossOffset = across.offset + shape_.minAcrossMm;
  const float alongOffset = along.offset + shape_.minAlongMm;
  const float* hColumn = height.column.data();
  const float* aColumn = across.column.data();
  const float* bColumn = along.column.data();
  for (int v = 0; v < projection_.height(); ++v) {
    const size_t rowStart = static_cast<size_t>(v) * static_cast<size_t>(width);
    const uint16_t* depthRow = depthMm + rowStart;
    int32_t* cellRow = cellOfPixel + rowStart;
    const float hRow = height.row[static_cast<size_t>(v)];
    const float aRow = across.row[static_cast<size_t>(v)];
    const float bRow = along.row[static_cast<size_t>(v)];
    // Branch-free, so that it vectorises: every test is a mask.
    for (int u = 0; u < width; ++u) {
      const float z = float(depthRow[u]);
      const float h = z * (hColumn[u] + hRow) - height.offset;
      const float c = (z * (aColumn[u] + aRow) - acrossOffset) * inverseCell;
      const float r = (z * (bColumn[u] + bRow) - alongOffset) * inverseCell;
      const bool inside = (z >= minDepth) & (z <= maxDepth) & (h >= minHeight) & (h <= maxHeight) & (c >= 0.0f) &
                          (c < columns) & (r >= 0.0f) & (r < rows);
      const int32_t cell = static_cast<int32_t>(std::clamp(r, 0.0f, maxRow)) * shape_.columns +
                           static_cast<int32_t>(std::clamp(c, 0.0f, maxColumn));
      cellRow[u] = inside ? cell : -1;
    }
  }

  view.shape = shape_;
  view.linkCells = std::max(1, static_cast<int>(std::ceil(tuning_.maxDepthStepMm / shape_.cellMm)));
  view.areaMm2.assign(static_cast<size_t>(shape_.cellCount()), 0.0f);
  view.topMm.assign(static_cast<size_t>(shape_.cellCount()), 0.0f);
  const float areaPerDepthSquared = projection_.areaPerDepthSquared();
  for (int v = 0; v < projection_.height(); ++v) {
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
      top = std::max(top, z * (hColumn[u] + hRow) - height.offset);
    }
  }
  for (float& a : view.areaMm2) a *= areaPerDepthSquared;
  view.structure.resize(static_cast<size_t>(shape_.cellCount()));
  std::transform(view.topMm.begin(), view.topMm.end(), view.structure.begin(),
                 [limit = tuning_.structureTopMm](float top) { return uint8_t(top > limit ? 1 : 0); });
  markViewEdge(cellOfPixel, view);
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
