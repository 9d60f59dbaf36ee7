#include "DepthStats.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "DepthNoise.h"
#include "SensorGeometry.h"

namespace corvane::depthstats {
namespace {

using scene::kFrameHeight;
using scene::kFramePixels;
using scene::kFrameWidth;

// A floor reading seen at a grazing angle lies a few centimetres off the plane; 100 mm above it is a
// foot or a leg, not the floor.
constexpr double kMinAboveFloorMm = 100;
// Neighbouring readings on one body differ by far less; a person 300 mm in front of another, or of a
// wall, is cut off from them.
constexpr double kPersonGapMm = 150;
// A person 3 m away still covers about 30,000 pixels; smaller regions are objects or fragments.
constexpr std::size_t kMinPersonPixels = 2000;
// Lower than any standing adult's head; chairs, tables and boxes stay below it.
constexpr double kMinTopMm = 1000;
// The head and hair of an adult: the top 25 cm of the body.
constexpr double kHeadBandMm = 250;
// How far beyond the outline a missing reading is counted as missing at the outline.
constexpr int kOutlineReachPx = 3;
// A depth edge: two flat runs of kEdgeRunPx readings, kEdgeGapPx apart, whose depths differ by at
// least kEdgeStepMm (a person in front of a wall); a run is flat within kFlatRunMm.
constexpr int kEdgeRunPx = 3;
constexpr int kEdgeGapPx = 6;
constexpr double kEdgeStepMm = 300;
constexpr double kFlatRunMm = 60;
// A mixed reading lies more than this fraction of the step away from both surfaces.
constexpr double kMixedMargin = 0.15;
constexpr int kBlockPx = 8;
constexpr double kFarMm = 3000;
constexpr double kNearLowMm = 600, kNearHighMm = 3000;
// A reading this many quantisation steps off its neighbours' median is a speckle, not a surface.
constexpr double kSpeckleSteps = 3;
// A change of less than 5 % of the depth between two frames of a still view is noise, not motion.
constexpr double kStillRatio = 0.05;
// A hand-held or settling sensor moves a little between captures, which shifts whole patches by a
// smooth amount: each pixel's change is taken relative to the median change of the pixels around it,
// sampled every kFlickerSamplePx within kFlickerReachPx; a pixel has flickered when that residual is
// at least half a quantisation step.
constexpr int kFlickerReachPx = 4;
constexpr int kFlickerSamplePx = 2;
constexpr int kFlickerMinNeighbours = 10;

scene::Vec3 pointAt(std::size_t i, double depthMm) {
  return scene::projectiveToRealWorld(static_cast<double>(i % kFrameWidth), static_cast<double>(i / kFrameWidth),
                                      depthMm);
}

double heightOf(const PersonRule& rule, std::size_t i, double depthMm) {
  const scene::Vec3 p = pointAt(i, depthMm);
  return rule.floor ? signedDistance(*rule.floor, p) : p.y;
}

struct People {
  std::vector<int> region;  // per pixel: the person (from 1), 0 for none
  std::vector<double> height;
  std::vector<double> topMm;  // per person (index from 1)
  int count = 0;
};

People findPeople(const uint16_t* depth, const PersonRule& rule) {
  People out;
  out.region.assign(kFramePixels, 0);
  out.height.assign(kFramePixels, 0);
  std::vector<uint8_t> candidate(kFramePixels, 0);
  for (std::size_t i = 0; i < kFramePixels; ++i) {
    const double z = depth[i];
    if (depth[i] == 0 || z < rule.nearMm || z > rule.farMm) continue;
    out.height[i] = heightOf(rule, i, z);
    candidate[i] = !rule.floor || out.height[i] >= kMinAboveFloorMm;
  }
  std::vector<int> provisional(kFramePixels, 0);
  std::vector<std::size_t> stack, members;
  int next = 0;
  out.topMm.push_back(0);
  for (std::size_t seed = 0; seed < kFramePixels; ++seed) {
    if (!candidate[seed] || provisional[seed] != 0) continue;
    provisional[seed] = ++next;
    stack.assign(1, seed);
    members.clear();
    double top = -1e9;
    while (!stack.empty()) {
      const std::size_t i = stack.back();
      stack.pop_back();
      members.push_back(i);
      top = std::max(top, out.height[i]);
      const int u = static_cast<int>(i % kFrameWidth), v = static_cast<int>(i / kFrameWidth);
      const std::size_t neighbours[4] = {u > 0 ? i - 1 : i, u + 1 < kFrameWidth ? i + 1 : i,
                                         v > 0 ? i - kFrameWidth : i, v + 1 < kFrameHeight ? i + kFrameWidth : i};
      for (std::size_t j : neighbours) {
        if (j == i || !candidate[j] || provisional[j] != 0) continue;
        if (std::abs(static_cast<int>(depth[j]) - static_cast<int>(depth[i])) >= kPersonGapMm) continue;
        provisional[j] = next;
        stack.push_back(j);
      }
    }
    if (members.size() < kMinPersonPixels || (rule.floor && top < kMinTopMm)) continue;
    ++out.count;
    out.topMm.push_back(top);
    for (std::size_t i : members) out.region[i] = out.count;
  }
  return out;
}

}  // namespace

double quantisationStepMm(double depthMm) {
  const scene::DepthNoiseParams sensor;
  return depthMm * depthMm / (scene::focalLengthPx() * sensor.baselineMm) * sensor.disparityStepPx;
}

void addPersonStats(const uint16_t* depth, const PersonRule& rule, PersonStats& stats) {
  const People people = findPeople(depth, rule);
  stats.people += people.count;
  if (people.count == 0) return;
  auto inHead = [&](int person, double heightMm) { return heightMm > people.topMm[person] - kHeadBandMm; };

  // Outline holes: walk outwards from every outline pixel to the right and upwards.
  std::vector<uint8_t> counted(kFramePixels, 0);
  for (std::size_t i = 0; i < kFramePixels; ++i) {
    const int person = people.region[i];
    if (person == 0) continue;
    const int u = static_cast<int>(i % kFrameWidth), v = static_cast<int>(i / kFrameWidth);
    Share& share = inHead(person, people.height[i]) ? stats.headOutlineHoles : stats.bodyOutlineHoles;
    for (const auto& [du, dv] : {std::pair{1, 0}, std::pair{0, -1}}) {
      for (int s = 1; s <= kOutlineReachPx; ++s) {
        const int uu = u + du * s, vv = v + dv * s;
        if (uu >= kFrameWidth || vv < 0) break;
        const std::size_t j = static_cast<std::size_t>(vv) * kFrameWidth + uu;
        if (people.region[j] != 0) break;
        if (counted[j]) continue;
        counted[j] = 1;
        share.add(depth[j] == 0);
      }
    }
  }

  // Interior holes: the nearest reading in each of the four directions, found with one pass per
  // direction.
  std::vector<int> left(kFramePixels), right(kFramePixels), up(kFramePixels), down(kFramePixels);
  for (int v = 0; v < kFrameHeight; ++v) {
    const std::size_t row = static_cast<std::size_t>(v) * kFrameWidth;
    int last = -1;
    for (int u = 0; u < kFrameWidth; ++u) {
      left[row + u] = last;
      if (depth[row + u] != 0) last = static_cast<int>(row + u);
    }
    last = -1;
    for (int u = kFrameWidth - 1; u >= 0; --u) {
      right[row + u] = last;
      if (depth[row + u] != 0) last = static_cast<int>(row + u);
    }
  }
  for (int u = 0; u < kFrameWidth; ++u) {
    int last = -1;
    for (int v = 0; v < kFrameHeight; ++v) {
      const std::size_t i = static_cast<std::size_t>(v) * kFrameWidth + u;
      up[i] = last;
      if (depth[i] != 0) last = static_cast<int>(i);
    }
    last = -1;
    for (int v = kFrameHeight - 1; v >= 0; --v) {
      const std::size_t i = static_cast<std::size_t>(v) * kFrameWidth + u;
      down[i] = last;
      if (depth[i] != 0) last = static_cast<int>(i);
    }
  }
  for (std::size_t i = 0; i < kFramePixels; ++i) {
    if (depth[i] != 0) {
      const int person = people.region[i];
      if (person != 0) (inHead(person, people.height[i]) ? stats.headInteriorHoles : stats.bodyInteriorHoles).add(false);
      continue;
    }
    const int around[4] = {left[i], right[i], up[i], down[i]};
    if (*std::min_element(around, around + 4) < 0) continue;
    const int person = people.region[around[0]];
    bool enclosed = person != 0;
    double depthSum = 0;
    for (int j : around) {
      enclosed &= people.region[j] == person;
      depthSum += depth[j];
    }
    if (!enclosed) continue;
    (inHead(person, heightOf(rule, i, depthSum / 4)) ? stats.headInteriorHoles : stats.bodyInteriorHoles).add(true);
  }
}

void addSurfaceStats(const uint16_t* depth, SurfaceStats& stats) {
  for (int v0 = 0; v0 + kBlockPx <= kFrameHeight; v0 += kBlockPx) {
    for (int u0 = 0; u0 + kBlockPx <= kFrameWidth; u0 += kBlockPx) {
      int readings = 0;
      bool allFar = true, allNear = true;
      for (int v = v0; v < v0 + kBlockPx; ++v) {
        for (int u = u0; u < u0 + kBlockPx; ++u) {
          const double z = depth[static_cast<std::size_t>(v) * kFrameWidth + u];
          if (z == 0) continue;
          ++readings;
          allFar &= z > kFarMm;
          allNear &= z >= kNearLowMm && z <= kNearHighMm;
        }
      }
      if (readings == 0 || (!allFar && !allNear)) continue;
      Share& holes = allFar ? stats.farHoles : stats.nearHoles;
      Share& speckle = allFar ? stats.farSpeckle : stats.nearSpeckle;
      for (int v = v0; v < v0 + kBlockPx; ++v) {
        for (int u = u0; u < u0 + kBlockPx; ++u) {
          const std::size_t i = static_cast<std::size_t>(v) * kFrameWidth + u;
          holes.add(depth[i] == 0);
          if (depth[i] == 0 || u == 0 || v == 0 || u + 1 == kFrameWidth || v + 1 == kFrameHeight) continue;
          double around[8];
          int n = 0;
          for (int dv = -1; dv <= 1; ++dv) {
            for (int du = -1; du <= 1; ++du) {
              const uint16_t z = depth[i + dv * kFrameWidth + du];
              if ((du != 0 || dv != 0) && z != 0) around[n++] = z;
            }
          }
          if (n < 4) continue;
          std::nth_element(around, around + n / 2, around + n);
          speckle.add(std::fabs(depth[i] - around[n / 2]) > kSpeckleSteps * quantisationStepMm(depth[i]));
        }
      }
    }
  }
}

void addEdgeStats(const uint16_t* depth, EdgeStats& stats) {
  // A run's depth is its median; its spread, max - min.
  auto run = [&](const uint16_t* z, double& median) {
    uint16_t a = z[0], b = z[1], c = z[2];
    if (a == 0 || b == 0 || c == 0) return false;
    median = std::max(std::min(a, b), std::min(std::max(a, b), c));
    return std::max({a, b, c}) - std::min({a, b, c}) <= kFlatRunMm;
  };
  static_assert(kEdgeRunPx == 3, "the run median above takes three readings");
  for (int v = 0; v < kFrameHeight; ++v) {
    const uint16_t* row = depth + static_cast<std::size_t>(v) * kFrameWidth;
    // The edge lies between column u - 1 and u; the runs end at u - kEdgeGapPx / 2 and start at
    // u + kEdgeGapPx / 2.
    for (int u = kEdgeGapPx / 2 + kEdgeRunPx; u + kEdgeGapPx / 2 + kEdgeRunPx <= kFrameWidth; ++u) {
      double before = 0, after = 0;
      if (!run(row + u - kEdgeGapPx / 2 - kEdgeRunPx, before) || !run(row + u + kEdgeGapPx / 2, after)) continue;
      if (std::fabs(after - before) < kEdgeStepMm) continue;
      // Count each edge once, at the column where the readings first cross the middle of the step (a
      // missing reading there counts as the crossing).
      const double middle = (before + after) / 2;
      auto side = [&](uint16_t z) { return (z - middle) * (after - middle) > 0; };
      if (row[u] != 0 && !side(row[u])) continue;
      if (row[u - 1] != 0 && side(row[u - 1])) continue;
      if (row[u - 1] == 0 && row[u] == 0) continue;
      const double low = std::min(before, after), high = std::max(before, after);
      const double margin = kMixedMargin * (high - low);
      uint64_t mixed = 0;
      for (int k = u - kEdgeGapPx / 2; k < u + kEdgeGapPx / 2; ++k) mixed += row[k] > low + margin && row[k] < high - margin;
      stats.withMixedPixels.add(mixed > 0);
      stats.mixedPixels += mixed;
    }
  }
}

void addFlickerStats(const uint16_t* first, const uint16_t* second, FlickerStats& stats) {
  std::vector<float> change(kFramePixels, std::nanf(""));
  for (std::size_t i = 0; i < kFramePixels; ++i) {
    const bool a = first[i] != 0, b = second[i] != 0;
    if (a || b) stats.readingFlips.add(a != b);
    if (!a || !b) continue;
    const double diff = static_cast<double>(second[i]) - first[i];
    if (std::fabs(diff) < kStillRatio * first[i]) change[i] = static_cast<float>(diff);
  }
  std::vector<float> around;
  for (int v = kFlickerReachPx; v + kFlickerReachPx < kFrameHeight; ++v) {
    for (int u = kFlickerReachPx; u + kFlickerReachPx < kFrameWidth; ++u) {
      const std::size_t i = static_cast<std::size_t>(v) * kFrameWidth + u;
      if (std::isnan(change[i])) continue;
      around.clear();
      for (int dv = -kFlickerReachPx; dv <= kFlickerReachPx; dv += kFlickerSamplePx) {
        for (int du = -kFlickerReachPx; du <= kFlickerReachPx; du += kFlickerSamplePx) {
          const float c = change[i + dv * kFrameWidth + du];
          if (!std::isnan(c)) around.push_back(c);
        }
      }
      if (around.size() < kFlickerMinNeighbours) continue;
      std::nth_element(around.begin(), around.begin() + around.size() / 2, around.end());
      const double residualSteps = std::fabs(change[i] - around[around.size() / 2]) / quantisationStepMm(first[i]);
      stats.stillChanged.add(residualSteps >= 0.5);
      stats.changeSteps += residualSteps;
    }
  }
}

}  // namespace corvane::depthstats
