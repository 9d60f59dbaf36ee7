#include "RegionSplitter.h"

#include "PersonShape.h"

#include <algorithm>
#include <cstdlib>

namespace corvane::people {
namespace {

constexpr size_t kColumns = IdentityTracker::kMaxUsers + 1;
// Whether a region of one user lies partly out of reach is judged on every fourth pixel: the part
// out of reach is a body's worth of pixels or nothing.
constexpr int32_t kReachSampleStep = 4;

// How far from centre p lies along the floor (normal n), squared.
inline float alongFloorSquared(Vec3 p, Vec3 centre, Vec3 n) {
  const Vec3 flat = alongPlane(p - centre, n);
  return dot(flat, flat);
}

// The regions the parts of split region r go to: r itself for the first, new ones for the others.
std::vector<int32_t> partRegions(size_t r, size_t parts, std::vector<Region>& regions) {
  std::vector<int32_t> partRegion(parts);
  for (size_t p = 0; p < parts; ++p) {
    if (p == 0) {
      partRegion[p] = static_cast<int32_t>(r);
    } else {
      partRegion[p] = static_cast<int32_t>(regions.size());
      regions.emplace_back();
    }
  }
  return partRegion;
}

}  // namespace

RegionSplitter::RegionSplitter(const Projection& projection)
    : projection_(projection),
      part_(static_cast<size_t>(projection.pixelCount()), int8_t{-1}),
      buckets_(kStepBuckets) {}

void RegionSplitter::split(const uint16_t* depthMm, const uint16_t* previousDepthMm,
                           const uint16_t* previousLabels,
                           const std::vector<TrackedUser>& previousUsers, const Plane& floor,
                           std::vector<Region>& regions, std::vector<RegionRun>& runs, int32_t* regionOfPixel) {
  const size_t regionCount = regions.size();
  seeds_.assign(regionCount * kColumns, 0);
  for (const RegionRun& run : runs) {
    int32_t* counts = &seeds_[static_cast<size_t>(run.region - 1) * kColumns];
    Segmenter::countKeptLabels(previousLabels, depthMm, previousDepthMm, run.start, run.length,
                               static_cast<uint16_t>(kColumns - 1), counts);
  }
  std::array<Vec3, kColumns> centreOf{};
  for (const TrackedUser& user : previousUsers) {
    if (user.id < kColumns) centreOf[user.id] = user.centreOfMassMm;
  }

  // Each region's users with enough seeds, most seeds first.
  std::vector<std::vector<uint16_t>> usersOf(regionCount);
  bool anyUsers = false;
  for (size_t r = 0; r < regionCount; ++r) {
    for (uint16_t user = 1; user < kColumns; ++user) {
      if (seeds_[r * kColumns + user] >= kMinSeedPixels) usersOf[r].push_back(user);
    }
    std::stable_sort(usersOf[r].begin(), usersOf[r].end(), [&](uint16_t a, uint16_t b) {
      return seeds_[r * kColumns + a] > seeds_[r * kColumns + b];
    });
    anyUsers = anyUsers || !usersOf[r].empty();
  }
  if (!anyUsers) {
    splitByHeads(depthMm, floor, regions, runs, regionOfPixel);
    return;
  }
  std::vector<std::vector<int32_t>> runsOf(regionCount);
  for (size_t k = 0; k < runs.size(); ++k) {
    const size_t r = static_cast<size_t>(runs[k].region - 1);
    if (!usersOf[r].empty()) runsOf[r].push_back(static_cast<int32_t>(k));
  }

  const float reachSquared = kMaxReachMm * kMaxReachMm;
  const int32_t width = projection_.width();
  std::vector<uint8_t> regionSplit(regionCount, 0);
  for (size_t r = 0; r < regionCount; ++r) {
    const std::vector<uint16_t>& users = usersOf[r];
    if (users.empty()) continue;
    if (users.size() == 1) {
      // One user: split only when enough of the region lies out of that user's reach, judged on
      // every kReachSampleStep-th pixel.
      int32_t outOfReach = 0;
      const Vec3 centre = centreOf[users[0]];
      for (int32_t k : runsOf[r]) {
        const RegionRun& run = runs[static_cast<size_t>(k)];
        const int v = run.start / width;
        for (int32_t i = run.start; i < run.start + run.length; i += kReachSampleStep) {
          const Vec3 p = projection_.toWorld(i - v * width, v, float(depthMm[i]));
          outOfReach += alongFloorSquared(p, centre, floor.normal) > reachSquared;
        }
      }
      if (outOfReach * kReachSampleStep < kMinSeedPixels) continue;
    }
    std::vector<int32_t> partOfUser(kColumns, -1);
    std::vector<Vec3> partCentre(users.size());
    for (size_t p = 0; p < users.size(); ++p) {
      partOfUser[users[p]] = static_cast<int32_t>(p);
      partCentre[p] = centreOf[users[p]];
    }
    const int32_t reached = flood(depthMm, previousDepthMm, previousLabels, floor, static_cast<int32_t>(r + 1),
                                  partOfUser, partCentre, runsOf[r], runs, regionOfPixel);
    // Parts: the region's index for the user with most seeds, new regions for the others, and one
    // for the pixels no user reaches.
    const std::vector<int32_t> partRegion =
        partRegions(r, users.size() + (reached < regions[r].pixelCount ? 1 : 0), regions);
    recount(depthMm, floor, runsOf[r], runs, partRegion, regions, regionOfPixel);
    regionSplit[r] = 1;
  }

  rewriteRuns(regionSplit, runs, regionOfPixel);
  splitByHeads(depthMm, floor, regions, runs, regionOfPixel);
}

void RegionSplitter::rewriteRuns(const std::vector<uint8_t>& regionSplit, std::vector<RegionRun>& runs,
                                 const int32_t* regionOfPixel) {
  // Runs of split regions broken where the part changes; raster order is kept.
  rewritten_.clear();
  for (const RegionRun& run : runs) {
    if (regionSplit[static_cast<size_t>(run.region - 1)] == 0) {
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

void RegionSplitter::splitByHeads(const uint16_t* depthMm, const Plane& floor, std::vector<Region>& regions,
                                  std::vector<RegionRun>& runs, int32_t* regionOfPixel) {
  const size_t regionCount = regions.size();
  std::vector<std::vector<int32_t>> runsOf(regionCount);
  bool anyWide = false;
  for (size_t r = 0; r < regionCount; ++r) {
    anyWide = anyWide || (regions[r].rightMm - regions[r].leftMm >= kMinPairWidthMm &&
                          regions[r].highestMm >= PersonShape::kMinTopMm);
  }
  if (!anyWide) return;
  for (size_t k = 0; k < runs.size(); ++k) {
    const size_t r = static_cast<size_t>(runs[k].region - 1);
    if (regions[r].rightMm - regions[r].leftMm >= kMinPairWidthMm && regions[r].highestMm >= PersonShape::kMinTopMm) {
      runsOf[r].push_back(static_cast<int32_t>(k));
    }
  }

  const int32_t width = projection_.width();
  const float d = -dot(floor.normal, floor.point);
  std::vector<uint8_t> regionSplit(regionCount, 0);
  std::vector<float> top;
  std::vector<int> heads;
  for (size_t r = 0; r < regionCount; ++r) {
    if (runsOf[r].empty()) continue;
    // The highest point of each strip of kHeadBinMm across the region.
    const float left = regions[r].leftMm;
    const int bins = static_cast<int>((regions[r].rightMm - left) / kHeadBinMm) + 1;
    top.assign(static_cast<size_t>(bins), 0.0f);
    for (int32_t k : runsOf[r]) {
      const RegionRun& run = runs[static_cast<size_t>(k)];
      const int v = run.start / width;
      for (int32_t i = run.start; i < run.start + run.length; ++i) {
        const Vec3 p = projection_.toWorld(i - v * width, v, float(depthMm[i]));
        const size_t bin = static_cast<size_t>(std::clamp(int((p.x - left) / kHeadBinMm), 0, bins - 1));
        top[bin] = std::max(top[bin], dot(floor.normal, p) + d);
      }
    }
    // Heads: local maxima a head's width across, highest first, each a shoulder's drop above the
    // lowest point between it and every head already found, and a body's width away from them.
    std::vector<int> candidates;
    for (int b = 0; b < bins; ++b) {
      const float h = top[static_cast<size_t>(b)];
      if (h < PersonShape::kMinTopMm) continue;
      if ((b > 0 && top[static_cast<size_t>(b - 1)] > h) || (b + 1 < bins && top[static_cast<size_t>(b + 1)] >= h)) continue;
      int across = 1;
      for (int c = b - 1; c >= 0 && top[static_cast<size_t>(c)] >= h - kHeadDropMm; --c) ++across;
      for (int c = b + 1; c < bins && top[static_cast<size_t>(c)] >= h - kHeadDropMm; ++c) ++across;
      if (float(across) * kHeadBinMm >= kMinHeadWidthMm) candidates.push_back(b);
    }
    if (candidates.size() < 2) continue;
    std::sort(candidates.begin(), candidates.end(),
              [&](int a, int b) { return top[static_cast<size_t>(a)] > top[static_cast<size_t>(b)]; });
    heads.clear();
    for (int b : candidates) {
      bool apart = true;
      for (int a : heads) {
        const float lowest = *std::min_element(top.begin() + std::min(a, b), top.begin() + std::max(a, b) + 1);
        apart = apart && float(std::abs(a - b)) * kHeadBinMm >= kMinHeadSpacingMm &&
                lowest <= top[static_cast<size_t>(b)] - kMinShoulderDropMm;
      }
      if (apart) heads.push_back(b);
    }
    if (heads.size() < 2 || heads.size() > 8) continue;
    std::sort(heads.begin(), heads.end());
    // Each border between neighbouring heads lies at the lowest strip between them.
    std::vector<int> borders;
    for (size_t h = 0; h + 1 < heads.size(); ++h) {
      borders.push_back(static_cast<int>(
          std::min_element(top.begin() + heads[h], top.begin() + heads[h + 1] + 1) - top.begin()));
    }
    for (int32_t k : runsOf[r]) {
      const RegionRun& run = runs[static_cast<size_t>(k)];
      const int v = run.start / width;
      for (int32_t i = run.start; i < run.start + run.length; ++i) {
        const float x = projection_.xPerDepth(i - v * width) * float(depthMm[i]);
        const int bin = std::clamp(int((x - left) / kHeadBinMm), 0, bins - 1);
        int part = 0;
        while (part < static_cast<int>(borders.size()) && bin > borders[static_cast<size_t>(part)]) ++part;
        part_[static_cast<size_t>(i)] = static_cast<int8_t>(part);
      }
    }
    const std::vector<int32_t> partRegion = partRegions(r, heads.size(), regions);
    recount(depthMm, floor, runsOf[r], runs, partRegion, regions, regionOfPixel);
    regionSplit[r] = 1;
  }
  regionSplit.resize(regions.size(), 0);
  rewriteRuns(regionSplit, runs, regionOfPixel);
}

int32_t RegionSplitter::flood(const uint16_t* depthMm, const uint16_t* previousDepthMm, const uint16_t* previousLabels,
                              const Plane& floor, int32_t regionLabel, const std::vector<int32_t>& partOfUser,
                              const std::vector<Vec3>& partCentre, const std::vector<int32_t>& runIndices,
                              const std::vector<RegionRun>& runs, const int32_t* regionOfPixel) {
  const int32_t width = projection_.width();
  const int32_t height = projection_.height();
  const float reachSquared = kMaxReachMm * kMaxReachMm;
  for (std::vector<Pending>& bucket : buckets_) bucket.clear();
  int32_t reached = 0;
  // Takes the pixel for the part unless it lies out of the part's reach.
  auto take = [&](const Pending& pending) {
    const Vec3 p = projection_.toWorld(pending.column, pending.row, float(depthMm[pending.pixel]));
    if (alongFloorSquared(p, partCentre[static_cast<size_t>(pending.part)], floor.normal) > reachSquared) return false;
    part_[static_cast<size_t>(pending.pixel)] = static_cast<int8_t>(pending.part);
    ++reached;
    return true;
  };
  // Queues the neighbours of a taken pixel that no part has yet, at the level the step to them needs.
  auto spread = [&](const Pending& from, int level) {
    const int32_t i = from.pixel;
    const int z = depthMm[i];
    const int32_t column = from.column;
    const int32_t row = from.row;
    const Pending neighbours[4] = {{column > 0 ? i - 1 : -1, uint16_t(column - 1), uint16_t(row), from.part},
                                   {column + 1 < width ? i + 1 : -1, uint16_t(column + 1), uint16_t(row), from.part},
                                   {row > 0 ? i - width : -1, uint16_t(column), uint16_t(row - 1), from.part},
                                   {row + 1 < height ? i + width : -1, uint16_t(column), uint16_t(row + 1), from.part}};
    for (const Pending& neighbour : neighbours) {
      const int32_t j = neighbour.pixel;
      if (j < 0 || regionOfPixel[j] != regionLabel || part_[static_cast<size_t>(j)] >= 0) continue;
      const int step = std::min(std::abs(z - int(depthMm[j])) / kStepBucketMm, kStepBuckets - 1);
      // Pushing to the bucket being read appends behind the current entry, so it is read this level.
      buckets_[static_cast<size_t>(std::max(level, step))].push_back(neighbour);
    }
  };

  // The seeds are taken first, all at once, so that they never queue one another.
  seedQueue_.clear();
  for (int32_t k : runIndices) {
    const RegionRun& run = runs[static_cast<size_t>(k)];
    const int32_t row = run.start / width;
    for (int32_t i = run.start; i < run.start + run.length; ++i) {
      const uint16_t user = previousLabels[i];
      if (user == 0 || user >= kColumns || !Segmenter::keptSurface(depthMm[i], previousDepthMm[i])) continue;
      const int32_t part = partOfUser[user];
      if (part < 0) continue;
      // A seed is where its user was expected, so it lies within reach.
      part_[static_cast<size_t>(i)] = static_cast<int8_t>(part);
      ++reached;
      seedQueue_.push_back({i, static_cast<uint16_t>(i - row * width), static_cast<uint16_t>(row), part});
    }
  }
  for (const Pending& seed : seedQueue_) spread(seed, 0);
  // Minimax flood: a pixel is taken at the lowest level it is reached at, and passes that level, or
  // the step to its neighbour if larger, on. A part never takes a pixel out of its user's reach.
  for (int level = 0; level < kStepBuckets; ++level) {
    std::vector<Pending>& bucket = buckets_[static_cast<size_t>(level)];
    for (size_t next = 0; next < bucket.size(); ++next) {
      const Pending pending = bucket[next];
      if (part_[static_cast<size_t>(pending.pixel)] >= 0 || !take(pending)) continue;
      spread(pending, level);
    }
  }
  return reached;
}

void RegionSplitter::recount(const uint16_t* depthMm, const Plane& floor,
                             const std::vector<int32_t>& runIndices,
                             const std::vector<RegionRun>& runs, const std::vector<int32_t>& partRegion,
                             std::vector<Region>& regions, int32_t* regionOfPixel) {
  const int32_t width = projection_.width();
  const float d = -dot(floor.normal, floor.point);
  const float areaFactor = projection_.areaPerDepthSquared();
  const size_t restPart = partRegion.size() - 1;  // where the pixels no part took go
  std::vector<bool> started(partRegion.size(), false);
  for (int32_t region : partRegion) regions[static_cast<size_t>(region)] = Region{};
  for (int32_t k : runIndices) {
    const RegionRun& run = runs[static_cast<size_t>(k)];
    const int v = run.start / width;
    for (int32_t i = run.start; i < run.start + run.length; ++i) {
      const int8_t taken = part_[static_cast<size_t>(i)];
      const size_t part = taken >= 0 ? static_cast<size_t>(taken) : restPart;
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
