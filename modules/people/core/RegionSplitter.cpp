#include "RegionSplitter.h"

#include <algorithm>
#include <cstdlib>

namespace corvane::people {
namespace {

constexpr size_t kColumns = IdentityTracker::kMaxUsers + 1;

// Whether the pixel kept the last frame's surface: the user it carried still shows there.
inline bool keptSurface(int z, int previousZ) { return Segmenter::keptSurface(z, previousZ); }

}  // namespace

RegionSplitter::RegionSplitter(const Projection& projection)
    : projection_(projection),
      part_(static_cast<size_t>(projection.pixelCount()), int8_t{-1}),
      buckets_(kStepBuckets) {}

void RegionSplitter::split(const uint16_t* depthMm, const uint16_t* previousDepthMm, const uint16_t* previousLabels,
                           const Plane& floor, std::vector<Region>& regions, std::vector<RegionRun>& runs,
                           int32_t* regionOfPixel) {
  const size_t regionCount = regions.size();
  seeds_.assign(regionCount * kColumns, 0);
  for (const RegionRun& run : runs) {
    int32_t* counts = &seeds_[static_cast<size_t>(run.region - 1) * kColumns];
    for (int32_t i = run.start; i < run.start + run.length; ++i) {
      const uint16_t user = previousLabels[i];
      if (user != 0 && user < kColumns && keptSurface(depthMm[i], previousDepthMm[i])) ++counts[user];
    }
  }

  // The regions to split, and for each the part each of its users gets (-1 for none).
  std::vector<int32_t> splitRegions;
  for (size_t r = 0; r < regionCount; ++r) {
    int users = 0;
    for (size_t user = 1; user < kColumns; ++user) users += seeds_[r * kColumns + user] >= kMinSeedPixels;
    if (users >= 2) splitRegions.push_back(static_cast<int32_t>(r));
  }
  if (splitRegions.empty()) return;

  std::vector<int32_t> runRegionSplit(regionCount, -1);  // region -> its place in splitRegions
  for (size_t k = 0; k < splitRegions.size(); ++k) runRegionSplit[static_cast<size_t>(splitRegions[k])] = int32_t(k);
  std::vector<std::vector<int32_t>> runsOf(splitRegions.size());
  for (size_t k = 0; k < runs.size(); ++k) {
    const int32_t place = runRegionSplit[static_cast<size_t>(runs[k].region - 1)];
    if (place >= 0) runsOf[static_cast<size_t>(place)].push_back(static_cast<int32_t>(k));
  }

  for (size_t k = 0; k < splitRegions.size(); ++k) {
    const size_t r = static_cast<size_t>(splitRegions[k]);
    // Parts in order of seeds: the user with most keeps the region's index.
    std::vector<uint16_t> users;
    for (uint16_t user = 1; user < kColumns; ++user) {
      if (seeds_[r * kColumns + user] >= kMinSeedPixels) users.push_back(user);
    }
    std::stable_sort(users.begin(), users.end(), [&](uint16_t a, uint16_t b) {
      return seeds_[r * kColumns + a] > seeds_[r * kColumns + b];
    });
    std::vector<int32_t> partOfUser(kColumns, -1);
    std::vector<int32_t> partRegion(users.size());
    for (size_t p = 0; p < users.size(); ++p) {
      partOfUser[users[p]] = static_cast<int32_t>(p);
      if (p == 0) {
        partRegion[p] = static_cast<int32_t>(r);
      } else {
        partRegion[p] = static_cast<int32_t>(regions.size());
        regions.emplace_back();
      }
    }
    flood(depthMm, previousDepthMm, previousLabels, static_cast<int32_t>(r + 1), partOfUser, runsOf[k], runs,
          regionOfPixel);
    recount(depthMm, floor, runsOf[k], runs, partRegion, regions, regionOfPixel);
  }

  // Runs of split regions broken where the part changes; raster order is kept.
  rewritten_.clear();
  for (const RegionRun& run : runs) {
    if (runRegionSplit[static_cast<size_t>(run.region - 1)] < 0) {
      rewritten_.push_back(run);
      continue;
    }
    for (int32_t i = run.start; i < run.start + run.length; ++i) {
      const int32_t region = regionOfPixel[i];
      if (i > run.start && rewritten_.back().region == region) {
        ++rewritten_.back().length;
      } else {
        rewritten_.push_back({i, 1, region});
      }
    }
  }
  runs.swap(rewritten_);
}

void RegionSplitter::flood(const uint16_t* depthMm, const uint16_t* previousDepthMm, const uint16_t* previousLabels,
                           int32_t regionLabel, const std::vector<int32_t>& partOfUser,
                           const std::vector<int32_t>& runIndices, const std::vector<RegionRun>& runs,
                           const int32_t* regionOfPixel) {
  const int32_t width = projection_.width();
  const int32_t pixelCount = projection_.pixelCount();
  for (std::vector<Pending>& bucket : buckets_) bucket.clear();
  for (int32_t k : runIndices) {
    const RegionRun& run = runs[static_cast<size_t>(k)];
    for (int32_t i = run.start; i < run.start + run.length; ++i) {
      const uint16_t user = previousLabels[i];
      if (user == 0 || user >= kColumns || !keptSurface(depthMm[i], previousDepthMm[i])) continue;
      const int32_t part = partOfUser[user];
      if (part >= 0) buckets_[0].push_back({i, part});
    }
  }
  // Minimax flood: a pixel is taken at the lowest level it is reached at, and passes that level, or
  // the step to its neighbour if larger, on.
  for (int level = 0; level < kStepBuckets; ++level) {
    std::vector<Pending>& bucket = buckets_[static_cast<size_t>(level)];
    for (size_t next = 0; next < bucket.size(); ++next) {
      const Pending pending = bucket[next];
      const int32_t i = pending.pixel;
      if (part_[static_cast<size_t>(i)] >= 0) continue;
      part_[static_cast<size_t>(i)] = static_cast<int8_t>(pending.part);
      const int z = depthMm[i];
      const int32_t column = i % width;
      const int32_t neighbours[4] = {column > 0 ? i - 1 : -1, column + 1 < width ? i + 1 : -1, i - width,
                                     i + width < pixelCount ? i + width : -1};
      for (int32_t j : neighbours) {
        if (j < 0 || regionOfPixel[j] != regionLabel || part_[static_cast<size_t>(j)] >= 0) continue;
        const int step = std::min(std::abs(z - int(depthMm[j])) / kStepBucketMm, kStepBuckets - 1);
        // Pushing to the bucket being read appends behind the current entry, so it is read this level.
        buckets_[static_cast<size_t>(std::max(level, step))].push_back({j, pending.part});
      }
    }
  }
}

void RegionSplitter::recount(const uint16_t* depthMm, const Plane& floor, const std::vector<int32_t>& runIndices,
                             const std::vector<RegionRun>& runs, const std::vector<int32_t>& partRegion,
                             std::vector<Region>& regions, int32_t* regionOfPixel) {
  const int32_t width = projection_.width();
  const float d = -dot(floor.normal, floor.point);
  const float areaFactor = projection_.areaPerDepthSquared();
  std::vector<bool> started(partRegion.size(), false);
  for (int32_t region : partRegion) regions[static_cast<size_t>(region)] = Region{};
  for (int32_t k : runIndices) {
    const RegionRun& run = runs[static_cast<size_t>(k)];
    const int v = run.start / width;
    for (int32_t i = run.start; i < run.start + run.length; ++i) {
      // Every pixel of a connected region is reached from a seed; the first part is a safe default.
      const size_t part = static_cast<size_t>(std::max<int8_t>(part_[static_cast<size_t>(i)], 0));
      part_[static_cast<size_t>(i)] = -1;
      const int32_t region = partRegion[part];
      regionOfPixel[i] = region + 1;
      const float depth = float(depthMm[i]);
      const Vec3 p = projection_.toWorld(i - v * width, v, depth);
      const float aboveFloor = dot(floor.normal, p) + d;
      Region& r = regions[static_cast<size_t>(region)];
      if (!started[part]) {
        started[part] = true;
        r.lowestMm = r.highestMm = aboveFloor;
        r.leftMm = r.rightMm = p.x;
      }
      ++r.pixelCount;
      r.sumXMm += p.x;
      r.sumYMm += p.y;
      r.sumZMm += p.z;
      r.areaMm2 += areaFactor * depth * depth;
      r.lowestMm = std::min(r.lowestMm, aboveFloor);
      r.highestMm = std::max(r.highestMm, aboveFloor);
      r.leftMm = std::min(r.leftMm, p.x);
      r.rightMm = std::max(r.rightMm, p.x);
    }
  }
}

}  // namespace corvane::people
