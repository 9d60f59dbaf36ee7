#include "FloorFinder.h"

#include <algorithm>
#include <cmath>

#include "PlaneFit.h"

namespace corvane::people {
namespace {

constexpr float kRadPerDeg = float(M_PI) / 180.0f;
// Candidates are scored on every third sample; the refits use all of them.
constexpr size_t kScoreStride = 3;
// Refits with a narrowing band: the wide band of the search lets in the foot of walls and furniture,
// which would tilt the plane; the narrow bands of the later passes leave them out.
constexpr float kRefineBands[] = {1.0f, 0.6f, 0.4f};
// Draws tried per scored plane: most failed draws (a sample without a candidate neighbour, a plane
// facing the wrong way) cost a few multiplications, and the cap bounds a frame without any floor.
constexpr int kDrawsPerHypothesis = 4;
// Tries at finding a candidate sample near the first one of a local draw.
constexpr int kNeighbourTries = 3;
// A track's frame count only has to tell its first frames apart; the cap keeps it from overflowing.
constexpr int kMaxTrackFrames = 1 << 20;
// Two frames that disagree with the kept floor, however far apart, are not yet a moved sensor.
constexpr int kMinReplacementFrames = 3;

bool isZero(Vec3 v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

Vec3 unit(Vec3 v) {
  const float norm = length(v);
  return norm > 0.0f ? (1.0f / norm) * v : Vec3{};
}

}  // namespace

FloorFinder::FloorFinder(const Projection& projection, const FloorTuning& tuning)
    : projection_(projection), tuning_(tuning), random_(12345u) {
  const int step = std::max(tuning_.sampleStepPx, 1);
  columns_ = (projection.width() + step / 2) / step;
  rows_ = (projection.height() + step / 2) / step;
  minUpY_ = std::cos(tuning_.maxTiltDeg * kRadPerDeg);
  maxSlopeSine_ = std::sin(tuning_.maxSurfaceSlopeDeg * kRadPerDeg);
  agreeCosine_ = std::cos(tuning_.agreeAngleDeg * kRadPerDeg);
  uprightSine_ = std::sin(tuning_.uprightToleranceDeg * kRadPerDeg);
  minInliers_ = std::max(3, static_cast<int>(std::ceil(tuning_.minFloorViewFraction * float(columns_ * rows_))));
  const double degPerColumn = projection.camera().hFovRad * 180.0 / M_PI / std::max(columns_, 1);
  const double degPerRow = projection.camera().vFovRad * 180.0 / M_PI / std::max(rows_, 1);
  localColumns_ = std::max(1, static_cast<int>(std::lround(tuning_.localDrawHalfWidthDeg / degPerColumn)));
  localRows_ = std::max(1, static_cast<int>(std::lround(tuning_.localDrawHalfHeightDeg / degPerRow)));
  grid_.resize(static_cast<size_t>((columns_ + 2) * (rows_ + 2)));
  const size_t cells = static_cast<size_t>(columns_ * rows_);
  samples_.resize(cells);
  candidateOfCell_.resize(cells);
  candidates_.reserve(cells);
  cellOfCandidate_.reserve(cells);
  widestInliers_.reserve(cells);
}

void FloorFinder::gatherSamples(const uint16_t* depthMm) {
  const int step = std::max(tuning_.sampleStepPx, 1);
  const int width = projection_.width();
  const int stride = columns_ + 2;  // the grid has a border of empty cells
  for (int row = 0; row < rows_; ++row) {
    const int v = step / 2 + row * step;
    Vec3* cells = &grid_[static_cast<size_t>((row + 1) * stride + 1)];
    for (int column = 0; column < columns_; ++column) {
      const int u = step / 2 + column * step;
      const float z = v < projection_.height() && u < width
                          ? float(depthMm[static_cast<size_t>(v) * static_cast<size_t>(width) + static_cast<size_t>(u)])
                          : 0.0f;
      cells[column] = z >= tuning_.minDepthMm && z <= tuning_.maxDepthMm ? projection_.toWorld(u, v, z) : Vec3{};
    }
  }
  sampleCount_ = 0;
  candidates_.clear();
  cellOfCandidate_.clear();
  std::fill(candidateOfCell_.begin(), candidateOfCell_.end(), -1);
  const float minUpYSquared = minUpY_ * minUpY_;
  for (int row = 0; row < rows_; ++row) {
    for (int column = 0; column < columns_; ++column) {
      const size_t at = static_cast<size_t>((row + 1) * stride + column + 1);
      const Vec3 p = grid_[at];
      if (p.z == 0.0f) continue;
      const Vec3 above = grid_[at - static_cast<size_t>(stride)];
      const Vec3 below = grid_[at + static_cast<size_t>(stride)];
      const Vec3 left = grid_[at - 1];
      const Vec3 right = grid_[at + 1];
      // 1 where the neighbour has a reading, 0 where not: the steps below need no branches.
      const float hasAbove = above.z != 0.0f ? 1.0f : 0.0f;
      const float hasBelow = below.z != 0.0f ? 1.0f : 0.0f;
      const float hasLeft = left.z != 0.0f ? 1.0f : 0.0f;
      const float hasRight = right.z != 0.0f ? 1.0f : 0.0f;
      const Vec3 upTangent = hasAbove * (above - p);
      const Vec3 downTangent = hasBelow * (below - p);
      // The local normal, from central differences where both neighbours have readings and one-sided
      // steps otherwise; turned to face the sensor, as every visible surface does.
      const Vec3 vertical = upTangent - downTangent;
      const Vec3 horizontal = hasRight * (right - p) + hasLeft * (p - left);
      Vec3 normal = cross(horizontal, vertical);
      if (dot(normal, p) > 0.0f) normal = -1.0f * normal;
      // Written in place: building the sample on the stack and copying it in costs as much as all
      // the arithmetic above.
      Sample& sample = samples_[sampleCount_++];
      sample.point = p;
      sample.upTangent = upTangent;
      sample.downTangent = downTangent;
      sample.normal = normal;
      sample.bandMm = tuning_.bandBaseMm + tuning_.bandPerDepthSquared * p.z * p.z;
      if (normal.y > 0.0f && normal.y * normal.y >= minUpYSquared * dot(normal, normal)) {
        const int cell = row * columns_ + column;
        candidateOfCell_[static_cast<size_t>(cell)] = static_cast<int32_t>(candidates_.size());
        candidates_.push_back(p);
        cellOfCandidate_.push_back(cell);
      }
    }
  }
}

bool FloorFinder::plausible(const PlaneNd& plane) const {
  return plane.n.y >= minUpY_ && plane.d >= tuning_.minSensorHeightMm && plane.d <= tuning_.maxSensorHeightMm;
}

bool FloorFinder::onPlane(const Sample& sample, const PlaneNd& plane, float bandScale) const {
  if (!(std::fabs(dot(plane.n, sample.point) + plane.d) < bandScale * sample.bandMm)) return false;
  // The surface runs along the plane towards the neighbour row above (below, where that has no
  // reading): the foot of a wall inside the band rises towards the row above it. Squares compare the
  // unnormalised step with the sine.
  const auto runsAlong = [&](Vec3 tangent) {
    const float along = dot(plane.n, tangent);
    return !isZero(tangent) && along * along < maxSlopeSine_ * maxSlopeSine_ * dot(tangent, tangent);
  };
  return runsAlong(isZero(sample.upTangent) ? sample.downTangent : sample.upTangent);
}

float FloorFinder::scoreOf(const PlaneNd& plane) const {
  float score = 0.0f;
  int upright = 0;
  int scored = 0;
  for (size_t i = 0; i < sampleCount_; i += kScoreStride) {
    const Sample& s = samples_[i];
    ++scored;
    if (onPlane(s, plane, 1.0f)) {
      score += 1.0f;
    } else if (dot(plane.n, s.point) + plane.d < -tuning_.belowBands * s.bandMm) {
      score -= tuning_.belowWeight;
    } else {
      const float along = dot(plane.n, s.normal);
      upright += !isZero(s.normal) && along * along < uprightSine_ * uprightSine_ * dot(s.normal, s.normal);
    }
  }
  // Walls, doors and the sides of furniture stand upright on the floor: the share of the view that
  // stands upright on a candidate raises its score (up to twice), which tells the floor from a plane
  // a few degrees off it through the same strip of floor.
  if (score > 0.0f && scored > 0) score *= 1.0f + float(upright) / float(scored);
  // Upright surfaces (walls, the fronts of cupboards) are large and common; a plane far off the
  // sensor's up axis is more likely to be made of them than a level one, so its support counts less.
  // A steep sensor's floor still wins: it fills most of the view.
  return score > 0.0f ? score * plane.n.y : score;
}

std::optional<FloorFinder::PlaneNd> FloorFinder::refine(PlaneNd plane) {
  for (float band : kRefineBands) {
    PlaneAccumulator inliers;
    if (band == kRefineBands[0]) {
      // The narrower bands only look at the samples of the widest one: the plane moves by less than
      // the difference between them from one pass to the next.
      widestInliers_.clear();
      for (uint32_t i = 0; i < sampleCount_; ++i) {
        if (!onPlane(samples_[i], plane, band)) continue;
        inliers.add(samples_[i].point);
        widestInliers_.push_back(i);
      }
    } else {
      for (uint32_t i : widestInliers_) {
        if (onPlane(samples_[i], plane, band)) inliers.add(samples_[i].point);
      }
    }
    // The support is counted in the widest band; the narrower ones leave out part of a far floor's
    // noise as well as the foot of the walls.
    if (inliers.count() < (band == kRefineBands[0] ? minInliers_ : 3)) return std::nullopt;
    const std::optional<PlaneFit> fit = inliers.fit();
    if (!fit || fit->minorSpreadMm < tuning_.minMinorSpreadMm) return std::nullopt;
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

std::optional<FloorFinder::PlaneNd> FloorFinder::drawCandidate(std::uniform_int_distribution<size_t>& pick) {
  const size_t first = pick(random_);
  const Vec3 a = candidates_[first];
  Vec3 others[2];
  // Every other draw takes its second and third point near the first: a strip of floor is then drawn
  // as often as the first point falls on it, not as often as all three do.
  const bool local = (random_() & 1u) != 0u;
  std::uniform_int_distribution<int> columnOffset(-localColumns_, localColumns_);
  std::uniform_int_distribution<int> rowOffset(-localRows_, localRows_);
  const int column = cellOfCandidate_[first] % columns_;
  const int row = cellOfCandidate_[first] / columns_;
  for (Vec3& other : others) {
    if (!local) {
      other = candidates_[pick(random_)];
      continue;
    }
    int found = -1;
    for (int attempt = 0; attempt < kNeighbourTries && found < 0; ++attempt) {
      const int c = column + columnOffset(random_);
      const int r = row + rowOffset(random_);
      if (c >= 0 && c < columns_ && r >= 0 && r < rows_) found = candidateOfCell_[static_cast<size_t>(r * columns_ + c)];
    }
    if (found < 0) return std::nullopt;
    other = candidates_[static_cast<size_t>(found)];
  }
  Vec3 n = cross(others[0] - a, others[1] - a);
  const float norm = length(n);
  // Nearly collinear or repeated samples define no plane.
  if (!(norm > 1e-3f)) return std::nullopt;
  n = (1.0f / norm) * n;
  float d = -dot(n, a);
  if (d < 0.0f) {
    n = -1.0f * n;
    d = -d;
  }
  const PlaneNd plane{n, d};
  if (!plausible(plane)) return std::nullopt;
  return plane;
}

std::optional<FloorFinder::PlaneNd> FloorFinder::searchFrame(const std::optional<PlaneNd>& hint) {
  if (sampleCount_ < static_cast<size_t>(minInliers_)) return std::nullopt;
  std::optional<PlaneNd> best;
  float bestScore = 0.0f;
  if (hint) {
    best = hint;
    bestScore = scoreOf(*hint);
  }
  if (candidates_.size() >= 3) {
    std::uniform_int_distribution<size_t> pick(0, candidates_.size() - 1);
    const int hypotheses = hint ? tuning_.keptHypotheses : tuning_.searchHypotheses;
    int scored = 0;
    for (int draw = 0; draw < kDrawsPerHypothesis * hypotheses && scored < hypotheses; ++draw) {
      const std::optional<PlaneNd> candidate = drawCandidate(pick);
      if (!candidate) continue;
      ++scored;
      const float score = scoreOf(*candidate);
      if (!best || score > bestScore) {
        best = candidate;
        bestScore = score;
      }
    }
  }
  if (!best || bestScore <= 0.0f) return std::nullopt;
  return refine(*best);
}

bool FloorFinder::agree(const PlaneNd& a, const PlaneNd& b) const {
  return dot(a.n, b.n) >= agreeCosine_ && std::fabs(a.d - b.d) <= tuning_.agreeOffsetMm;
}

FloorFinder::Track FloorFinder::startTrack(const PlaneNd& found, int64_t nowUs) { return {found, 1, nowUs, nowUs}; }

void FloorFinder::fold(Track& track, const PlaneNd& found, int64_t nowUs) const {
  track.frames = std::min(track.frames + 1, kMaxTrackFrames);
  // The mean of the frames so far, until they span settleS; then a running mean of that time
  // constant, whatever the frame rate.
  const float sinceLastS = float(nowUs - track.lastFoldUs) * 1e-6f;
  const float timeWeight = tuning_.settleS > 0.0f ? sinceLastS / tuning_.settleS : 1.0f;
  const float weight = std::min(1.0f, std::max(1.0f / float(track.frames), timeWeight));
  track.plane.n = unit((1.0f - weight) * track.plane.n + weight * found.n);
  track.plane.d = (1.0f - weight) * track.plane.d + weight * found.d;
  track.lastFoldUs = nowUs;
}

Plane FloorFinder::toPlane(const PlaneNd& plane) { return {plane.n, -plane.d * plane.n}; }

void FloorFinder::update(const uint16_t* depthMm, int64_t timestampUs) {
  if (lastUpdateUs_ && timestampUs < *lastUpdateUs_) {
    // The clock restarted: shift every kept time by the same amount, so durations carry over.
    const int64_t shiftUs = timestampUs - *lastUpdateUs_;
    for (std::optional<Track>* track : {&kept_, &replacement_}) {
      if (!*track) continue;
      (*track)->sinceUs += shiftUs;
      (*track)->lastFoldUs += shiftUs;
    }
    if (lastSearchUs_) *lastSearchUs_ += shiftUs;
  }
  lastUpdateUs_ = timestampUs;
  const bool steady = kept_ && !replacement_;
  if (steady && lastSearchUs_ && float(timestampUs - *lastSearchUs_) * 1e-6f < tuning_.keptSearchIntervalS) {
    return;
  }
  lastSearchUs_ = timestampUs;
  gatherSamples(depthMm);
  const std::optional<PlaneNd> found = searchFrame(kept_ ? std::optional<PlaneNd>(kept_->plane) : std::nullopt);
  lastFrameFloor_ = found ? std::optional<Plane>(toPlane(*found)) : std::nullopt;
  if (!found) return;

  if (!kept_) {
    kept_ = startTrack(*found, timestampUs);
  } else if (agree(kept_->plane, *found)) {
    fold(*kept_, *found, timestampUs);
    replacement_.reset();
  } else if (replacement_ && agree(replacement_->plane, *found)) {
    fold(*replacement_, *found, timestampUs);
    if (replacement_->frames >= kMinReplacementFrames &&
        float(timestampUs - replacement_->sinceUs) * 1e-6f >= tuning_.replaceAfterS) {
      kept_ = replacement_;
      replacement_.reset();
    }
  } else {
    replacement_ = startTrack(*found, timestampUs);
  }
  floor_ = toPlane(kept_->plane);
}

}  // namespace corvane::people
