/*
 * Groups foreground pixels into numbered regions with their figures and runs. The first pass hands
 * out provisional labels and notes which ones touch, the merge folds their figures together, and
 * the second pass rewrites the pixels and runs with final numbers. Until then regionOfPixel holds
 * provisional labels, which the first pass reads back as left and upper neighbours. The working
 * vectors are members refilled on each call, so one Segmenter cannot serve two calls at once.
 */
#include "Segmenter.h"

#include <algorithm>
#include <cstdlib>

#include "ByteScan.h"

namespace corvane::people {
namespace {

// The tolerance follows the first depth: at 3000 mm it is 40 + 60 = 100 mm, so a neighbour at 2900
// joins and one at 2899 does not.
inline bool sameSurface(int z, int neighbourZ) {
  return std::abs(z - neighbourZ) <= Segmenter::sameSurfaceStepMm(z);
}

}  // namespace

Segmenter::Segmenter(const Projection& projection)
    : projection_(projection),
      heightPerDepthColumn_(static_cast<size_t>(projection.width())),
      heightPerDepthRow_(static_cast<size_t>(projection.height())) {}

// Halves the path while climbing: with 4 -> 3 -> 2 -> 1, find(4) points 4 at 2, goes on from 2 and
// returns 1. Later lookups are shorter; a root is its own parent.
int32_t Segmenter::find(int32_t label) {
  while (parent_[static_cast<size_t>(label)] != label) {
    const int32_t grandparent = parent_[static_cast<size_t>(parent_[static_cast<size_t>(label)])];
    parent_[static_cast<size_t>(label)] = grandparent;
    label = grandparent;
  }
  return label;
}

// The smaller root always wins, so no label has a root larger than itself; the merge in segment()
// depends on that.
void Segmenter::unite(int32_t a, int32_t b) {
  a = find(a);
  b = find(b);
  if (a < b) {
    parent_[static_cast<size_t>(b)] = a;
  } else if (b < a) {
    parent_[static_cast<size_t>(a)] = b;
  }
}

void Segmenter::segment(const uint16_t* depthMm, const uint8_t* foreground, const Plane& floor,
                        std::vector<Region>& regions, std::vector<RegionRun>& runs, int32_t* regionOfPixel) {
  const int width = projection_.width();
  const int height = projection_.height();
  const Vec3 n = floor.normal;
  const float d = -dot(n, floor.point);
  // A pixel's position is its depth times (xPerDepth, yPerDepth, 1), so its height splits into a
  // column term and a row term, computed once per frame rather than per pixel.
  for (int u = 0; u < width; ++u) heightPerDepthColumn_[static_cast<size_t>(u)] = n.x * projection_.xPerDepth(u);
  for (int v = 0; v < height; ++v) {
    heightPerDepthRow_[static_cast<size_t>(v)] = n.y * projection_.yPerDepth(v) + n.z;
  }

  // Pass 1: provisional labels, joined with the left and upper neighbours on the same surface, and
  // the figures of each provisional label.
  parent_.assign(1, 0);
  // Entry 0 is a placeholder, since label 0 means no region; parent_ and partial_ then grow
  // together.
  partial_.assign(1, Region{});
  provisionalRuns_.clear();
  const float areaFactor = projection_.areaPerDepthSquared();
  for (int v = 0; v < height; ++v) {
    const size_t rowStart = static_cast<size_t>(v) * static_cast<size_t>(width);
    const float rowFactor = heightPerDepthRow_[static_cast<size_t>(v)];
    const float yPerDepth = projection_.yPerDepth(v);
    const size_t rowWidth = static_cast<size_t>(width);
    // Pixels skipped below must read as 0, or the neighbour checks would pick up labels from an
    // earlier frame.
    std::fill(regionOfPixel + rowStart, regionOfPixel + rowStart + rowWidth, 0);
    const uint8_t* foregroundRow = foreground + rowStart;
    for (size_t column = nextNonZero(foregroundRow, 0, rowWidth); column < rowWidth;
         column = nextNonZero(foregroundRow, column + 1, rowWidth)) {
      const int u = static_cast<int>(column);
      const size_t i = rowStart + column;
      const int z = depthMm[i];
      const float depth = float(z);
      const float aboveFloor = depth * (heightPerDepthColumn_[column] + rowFactor) + d;
      if (aboveFloor < kMinHeightAboveFloorMm || aboveFloor > kMaxHeightAboveFloorMm) continue;
      const int32_t left = u > 0 ? regionOfPixel[i - 1] : 0;
      const int32_t up = v > 0 ? regionOfPixel[i - rowWidth] : 0;
      const bool joinLeft = left != 0 && sameSurface(z, depthMm[i - 1]);
      const bool joinUp = up != 0 && sameSurface(z, depthMm[i - rowWidth]);
      const float x = projection_.xPerDepth(u) * depth;
      int32_t label;
      if (joinLeft) {
        label = left;
        // In a U shape the left arm is 1 and the right arm 2; where the bottom row reaches the
        // right arm, the pixel takes 1 and 2 is hung under 1. Pixels already marked 2 keep it
        // until pass 2.
        if (joinUp && up != left) unite(left, up);
      } else if (joinUp) {
        label = up;
      } else {
        label = static_cast<int32_t>(parent_.size());
        parent_.push_back(label);
        partial_.emplace_back();
        Region& first = partial_.back();
        // Starts the extents at the first pixel; from the default 0, a region spanning x 500 to
        // 700 would get a left edge of 0.
        first.lowestMm = first.highestMm = aboveFloor;
        first.leftMm = first.rightMm = x;
      }
      Region& r = partial_[static_cast<size_t>(label)];
      ++r.pixelCount;
      r.sumXMm += x;
      r.sumYMm += yPerDepth * depth;
      r.sumZMm += depth;
      // A pixel covers an area that grows with the square of its depth: four times as much at 4 m
      // as at 2 m.
      r.areaMm2 += areaFactor * depth * depth;
      r.lowestMm = std::min(r.lowestMm, aboveFloor);
      r.highestMm = std::max(r.highestMm, aboveFloor);
      r.leftMm = std::min(r.leftMm, x);
      r.rightMm = std::max(r.rightMm, x);
      regionOfPixel[i] = label;
      const int32_t pixel = static_cast<int32_t>(i);
      // The last pixel of a row and the first of the next have consecutive indices, so u > 0 keeps
      // a run from wrapping.
      if (u > 0 && !provisionalRuns_.empty() && provisionalRuns_.back().region == label &&
          provisionalRuns_.back().start + provisionalRuns_.back().length == pixel) {
        ++provisionalRuns_.back().length;
      } else {
        provisionalRuns_.push_back({pixel, 1, label});
      }
    }
  }

  // Merge the labels of each component into one region. A root is the smallest label of its
  // component and labels grow in raster order, so regions come in the order of their first pixel.
  regions.clear();
  regionOf_.assign(parent_.size(), 0);
  for (size_t label = 1; label < parent_.size(); ++label) {
    const size_t root = static_cast<size_t>(find(static_cast<int32_t>(label)));
    const Region& part = partial_[label];
    if (root == label) {
      regions.push_back(part);
      regionOf_[label] = static_cast<int32_t>(regions.size());
      continue;
    }
    // The root is smaller than the label, so its region already exists.
    regionOf_[label] = regionOf_[root];
    Region& r = regions[static_cast<size_t>(regionOf_[root] - 1)];
    r.pixelCount += part.pixelCount;
    r.sumXMm += part.sumXMm;
    r.sumYMm += part.sumYMm;
    r.sumZMm += part.sumZMm;
    r.areaMm2 += part.areaMm2;
    r.lowestMm = std::min(r.lowestMm, part.lowestMm);
    r.highestMm = std::max(r.highestMm, part.highestMm);
    r.leftMm = std::min(r.leftMm, part.leftMm);
    r.rightMm = std::max(r.rightMm, part.rightMm);
  }

  // Pass 2: provisional labels to region numbers along pass 1's runs, which are joined where two
  // labels of one region meet in a row.
  runs.clear();
  for (const RegionRun& provisional : provisionalRuns_) {
    const int32_t region = regionOf_[static_cast<size_t>(provisional.region)];
    std::fill(regionOfPixel + provisional.start, regionOfPixel + provisional.start + provisional.length, region);
    // Two labels of one region lie side by side where a depth step parts them in this row but they
    // connect elsewhere. The modulo test again stops runs at row starts.
    if (provisional.start % width != 0 && !runs.empty() && runs.back().region == region &&
        runs.back().start + runs.back().length == provisional.start) {
      runs.back().length += provisional.length;
    } else {
      runs.push_back({provisional.start, provisional.length, region});
    }
  }
}

}  // namespace corvane::people
