#include "FloorFinder.h"

#include <algorithm>
#include <cmath>

#include "PlaneFit.h"

namespace corvane::people {
namespace {

// Grid step of the floor samples: 80 x 60 points on a 640 x 480 map are plenty for a plane and cost
// little.
constexpr int kSampleStepPx = 8;
// Readings nearer than 400 mm are below a Kinect-class sensor's range; beyond 8 m the noise is
// larger than the floor test's band.
constexpr uint16_t kMinDepthMm = 400;
constexpr uint16_t kMaxDepthMm = 8000;
// A sensor tilted up to 30 degrees, plus 10 degrees for roll and a sloping floor.
const float kMaxTiltRad = 40.0f * float(M_PI) / 180.0f;
// The sensor hangs 1 to 3 m above the floor; the margins keep a low tripod or a high mount working.
constexpr float kMinSensorHeightMm = 500.0f;
constexpr float kMaxSensorHeightMm = 4000.0f;
// Inlier band: 20 mm plus 4e-6 * z^2, about three times a Kinect-class sensor's depth noise
// (1.4e-6 * z^2 mm), which grows with the square of the depth.
inline float inlierBandMm(float depthMm) { return 20.0f + 4e-6f * depthMm * depthMm; }
// A sample more than three bands below a candidate is something the candidate would hide: a real
// floor has nothing under it, a table top has the floor.
constexpr float kBelowBands = 3.0f;
constexpr float kBelowWeight = 3.0f;
// A floor sample's surface runs at most 25 degrees out of the candidate plane (sin 25 = 0.42): more
// than noise tilts it at a Kinect-class sensor's range, less than the upright foot of a wall.
constexpr float kMaxTangentSlope = 0.42f;
// RANSAC draws its three points from the samples whose surface runs level enough for a floor seen
// by a sensor tilted up to 30 degrees (up-tangent y below sin 44 degrees; the foot of a wall is
// upright, above cos 30 degrees). When half of them are floor, 96 draws miss it with odds of 3e-6.
// Once a floor is kept it is tried first and usually wins; 24 draws still find a new floor within
// the kReplaceAfterFrames of a moved sensor (each frame with odds of 0.96).
constexpr float kMaxLevelTangentY = 0.7f;
constexpr int kSearchHypotheses = 96;
constexpr int kKeptHypotheses = 24;
// Candidates are scored on every third sample; the refit uses all of them.
constexpr size_t kScoreStride = 3;
// Refits with a narrowing band: the wide band of the search lets in the foot of walls and furniture,
// which would tilt the plane; the narrow bands of the later passes leave them out.
constexpr float kRefineBands[] = {1.0f, 0.6f, 0.4f};
// A floor needs at least 5 % of the samples (and 100 of them) and a spread of 150 mm across its
// narrower axis: a strip of wall base or a shelf is not a floor.
constexpr float kMinInlierFraction = 0.05f;
constexpr int kMinInliers = 100;
constexpr float kMinMinorSpreadMm = 150.0f;
// A frame's floor agrees with the kept one within 3 degrees and 80 mm of sensor height.
const float kAgreeAngleRad = 3.0f * float(M_PI) / 180.0f;
constexpr float kAgreeOffsetMm = 80.0f;
// The kept floor is the mean of up to 30 agreeing frames (one second), then a running mean of the
// same weight, so it keeps following a slow drift.
constexpr int kMeanWindowFrames = 30;
// Half a second of consistent disagreement means the sensor was moved.
constexpr int kReplaceAfterFrames = 15;
// A settled floor (a full running-mean window of agreeing frames, none disagreeing since) is looked
// for in every fourth frame only: it does not move unless the sensor does, and the first frame that
// disagrees brings the search back to every frame.
constexpr int kSettledSearchInterval = 4;

}  // namespace

FloorFinder::FloorFinder(const Projection& projection) : projection_(projection), random_(12345u) {
  const size_t columns = static_cast<size_t>((projection.width() + kSampleStepPx / 2) / kSampleStepPx);
  const size_t rows = static_cast<size_t>((projection.height() + kSampleStepPx / 2) / kSampleStepPx);
  grid_.resize(columns * rows);
  samples_.reserve(grid_.size());
}

void FloorFinder::gatherSamples(const uint16_t* depthMm) {
  const int width = projection_.width();
  const int columns = (width + kSampleStepPx / 2) / kSampleStepPx;
  const int rows = (projection_.height() + kSampleStepPx / 2) / kSampleStepPx;
  for (int row = 0; row < rows; ++row) {
    const int v = kSampleStepPx / 2 + row * kSampleStepPx;
    for (int column = 0; column < columns; ++column) {
      const int u = kSampleStepPx / 2 + column * kSampleStepPx;
      const uint16_t z = v < projection_.height() && u < width
                             ? depthMm[static_cast<size_t>(v) * static_cast<size_t>(width) + static_cast<size_t>(u)]
                             : 0;
      grid_[static_cast<size_t>(row * columns + column)] =
          z >= kMinDepthMm && z <= kMaxDepthMm ? projection_.toWorld(u, v, z) : Vec3{};
    }
  }
  samples_.clear();
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      const Vec3 p = grid_[static_cast<size_t>(row * columns + column)];
      if (p.z == 0.0f) continue;
      Vec3 tangent{};
      const int neighbourRows[2] = {row - 1, row + 1};
      for (int neighbourRow : neighbourRows) {
        if (neighbourRow < 0 || neighbourRow >= rows) continue;
        const Vec3 q = grid_[static_cast<size_t>(neighbourRow * columns + column)];
        if (q.z == 0.0f) continue;
        const Vec3 step = q - p;
        tangent = (1.0f / length(step)) * step;
        break;
      }
      samples_.push_back({p, tangent, inlierBandMm(p.z)});
    }
  }
}

bool FloorFinder::plausible(const PlaneNd& plane) {
  return plane.n.y >= std::cos(kMaxTiltRad) && plane.d >= kMinSensorHeightMm && plane.d <= kMaxSensorHeightMm;
}

bool FloorFinder::onPlane(const Sample& sample, const PlaneNd& plane, float bandScale) {
  return std::fabs(dot(plane.n, sample.point) + plane.d) < bandScale * sample.bandMm &&
         (sample.upTangent.x != 0.0f || sample.upTangent.y != 0.0f || sample.upTangent.z != 0.0f) &&
         std::fabs(dot(plane.n, sample.upTangent)) < kMaxTangentSlope;
}

float FloorFinder::scoreOf(const PlaneNd& plane) const {
  float score = 0.0f;
  for (size_t i = 0; i < samples_.size(); i += kScoreStride) {
    const Sample& s = samples_[i];
    if (onPlane(s, plane, 1.0f)) {
      score += 1.0f;
    } else if (dot(plane.n, s.point) + plane.d < -kBelowBands * s.bandMm) {
      score -= kBelowWeight;
    }
  }
  return score;
}

std::optional<FloorFinder::PlaneNd> FloorFinder::refine(PlaneNd plane) const {
  const int needed = std::max(kMinInliers, static_cast<int>(kMinInlierFraction * float(samples_.size())));
  for (float band : kRefineBands) {
    PlaneAccumulator inliers;
    for (const Sample& sample : samples_) {
      if (onPlane(sample, plane, band)) inliers.add(sample.point);
    }
    if (inliers.count() < needed) return std::nullopt;
    const std::optional<PlaneFit> fit = inliers.fit();
    if (!fit || fit->minorSpreadMm < kMinMinorSpreadMm) return std::nullopt;
    Vec3 n = fit->plane.normal;
    float d = -dot(n, fit->plane.point);
    if (d < 0.0f) {
      n = -1.0f * n;
      d = -d;
    }
    plane = {n, d};
    if (!plausible(plane)) return std::nullopt;
  }
  return plane;
}

std::optional<FloorFinder::PlaneNd> FloorFinder::searchFrame(const std::optional<PlaneNd>& hint) {
  if (samples_.size() < static_cast<size_t>(kMinInliers)) return std::nullopt;
  std::optional<PlaneNd> best;
  float bestScore = 0.0f;
  if (hint) {
    best = hint;
    bestScore = scoreOf(*hint);
  }
  levelSamples_.clear();
  for (const Sample& sample : samples_) {
    const bool hasTangent = sample.upTangent.x != 0.0f || sample.upTangent.y != 0.0f || sample.upTangent.z != 0.0f;
    if (hasTangent && std::fabs(sample.upTangent.y) < kMaxLevelTangentY) levelSamples_.push_back(sample.point);
  }
  if (levelSamples_.size() < 3) return refineBest(best, bestScore);
  std::uniform_int_distribution<size_t> pick(0, levelSamples_.size() - 1);
  const int hypotheses = hint ? kKeptHypotheses : kSearchHypotheses;
  for (int i = 0; i < hypotheses; ++i) {
    const Vec3 a = levelSamples_[pick(random_)];
    const Vec3 b = levelSamples_[pick(random_)];
    const Vec3 c = levelSamples_[pick(random_)];
    Vec3 n = cross(b - a, c - a);
    const float norm = length(n);
    // Nearly collinear or repeated samples define no plane.
    if (!(norm > 1e-3f)) continue;
    n = (1.0f / norm) * n;
    float d = -dot(n, a);
    if (d < 0.0f) {
      n = -1.0f * n;
      d = -d;
    }
    const PlaneNd candidate{n, d};
    if (!plausible(candidate)) continue;
    const float score = scoreOf(candidate);
    if (!best || score > bestScore) {
      best = candidate;
      bestScore = score;
    }
  }
  return refineBest(best, bestScore);
}

std::optional<FloorFinder::PlaneNd> FloorFinder::refineBest(const std::optional<PlaneNd>& best, float score) const {
  if (!best || score <= 0.0f) return std::nullopt;
  return refine(*best);
}

Plane FloorFinder::toPlane(const PlaneNd& plane) { return {plane.n, -plane.d * plane.n}; }

void FloorFinder::update(const uint16_t* depthMm) {
  const bool settled = kept_ && keptFrames_ >= kMeanWindowFrames && disagreeingFrames_ == 0;
  framesSinceSearch_ = settled ? framesSinceSearch_ + 1 : kSettledSearchInterval;
  if (framesSinceSearch_ < kSettledSearchInterval) return;
  framesSinceSearch_ = 0;
  gatherSamples(depthMm);
  const std::optional<PlaneNd> found = searchFrame(kept_);
  lastFrameFloor_ = found ? std::optional<Plane>(toPlane(*found)) : std::nullopt;
  if (!found) return;

  if (!kept_) {
    kept_ = found;
    keptFrames_ = 1;
    disagreeingFrames_ = 0;
  } else {
    const float angle = std::acos(std::clamp(dot(kept_->n, found->n), -1.0f, 1.0f));
    const bool agrees = angle <= kAgreeAngleRad && std::fabs(kept_->d - found->d) <= kAgreeOffsetMm;
    if (agrees) {
      disagreeingFrames_ = 0;
      keptFrames_ = std::min(keptFrames_ + 1, kMeanWindowFrames);
      const float weight = 1.0f / float(keptFrames_);
      const Vec3 n = (1.0f - weight) * kept_->n + weight * found->n;
      kept_->n = (1.0f / length(n)) * n;
      kept_->d = (1.0f - weight) * kept_->d + weight * found->d;
    } else if (++disagreeingFrames_ >= kReplaceAfterFrames) {
      kept_ = found;
      keptFrames_ = 1;
      disagreeingFrames_ = 0;
    }
  }
  floor_ = toPlane(*kept_);
}

}  // namespace corvane::people
