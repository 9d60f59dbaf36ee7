#include "FloorTracker.h"

#include <algorithm>
#include <cmath>

namespace corvane::people {
namespace {

struct Pair {
  float costMm;
  int track;
  int candidate;
};

float secondsBetween(int64_t fromUs, int64_t toUs) { return float(toUs - fromUs) * 1e-6f; }

// Whether p lies beyond person by more than fromMm and less than toMm, seen from the sensor,
// within halfWidthMm of the line from the sensor's foot (where every line of sight meets the
// floor's plan) through person.
bool beyond(FloorPoint person, FloorPoint p, float halfWidthMm, float fromMm, float toMm) {
  const float range = std::hypot(person.acrossMm, person.alongMm);
  if (range <= 0.0f) return false;
  const float towards = (p.acrossMm * person.acrossMm + p.alongMm * person.alongMm) / range;
  const float aside = std::fabs(p.acrossMm * person.alongMm - p.alongMm * person.acrossMm) / range;
  return towards > range + fromMm && towards < range + toMm && aside < halfWidthMm;
}

}  // namespace

bool FloorTracker::sameHead(FloorPoint user, FloorPoint p) const {
  const float range = std::hypot(user.acrossMm, user.alongMm);
  if (range <= 0.0f) return floorDistanceMm(user, p) < tuning_.minNewcomerDistanceMm;
  // Across the line of sight as far apart as two heads that touch; along it, farther by the steps
  // the depth of a far head jumps in.
  const float towards = ((p.acrossMm - user.acrossMm) * user.acrossMm + (p.alongMm - user.alongMm) * user.alongMm) / range;
  const float aside = std::fabs(p.acrossMm * user.alongMm - p.alongMm * user.acrossMm) / range;
  const float rangeM = range * 1e-3f;
  const float alongReachMm = tuning_.minNewcomerDistanceMm + tuning_.depthStepsApart * tuning_.depthStepMmPerM2 * rangeM * rangeM;
  const float a = aside / tuning_.minNewcomerDistanceMm;
  const float b = towards / alongReachMm;
  return a * a + b * b < 1.0f;
}

void FloorTracker::placeOnHead(Track& track, const PersonCandidate& found, int64_t nowUs) {
  track.place = found.placeMm;
  track.topMm = found.topMm;
  track.atViewEdge = found.cutByViewEdge;
  track.inView = true;
  track.lastSeenUs = nowUs;
  track.lastHeadUs = nowUs;
  track.seedCell = found.headCell;
}

void FloorTracker::predict(float dtS) {
  for (Track& t : tracks_) {
    if (!t.inView && t.atViewEdge) continue;
    t.place.acrossMm += t.velocityMmPerS.acrossMm * dtS;
    t.place.alongMm += t.velocityMmPerS.alongMm * dtS;
  }
}

bool FloorTracker::mayMatch(const Track& track, const PersonCandidate& found, bool bringsBackHidden) const {
  // A head cut by the view's edge may confirm a newcomer, not move a user: it holds the user in
  // view nearest to it, who is followed on what the view shows of them, not moved onto something
  // else. A head over little body may only find a hidden user again.
  if (found.cutByViewEdge && track.id != 0 && !track.inView) return false;
  if (found.partlyHidden && (track.inView || track.id == 0)) return false;
  // Nor may a head too narrow to start anyone confirm a newcomer.
  if (track.id == 0 && narrowHead(found)) return false;
  if (!track.inView && !bringsBackHidden) return false;
  // Nor is a user in view moved onto the streak of flying readings behind them: a small head
  // farther beyond than their own head steps in a frame.
  return !(track.inView && track.id != 0 && inStreakOf(track.place, found, tuning_.minNewcomerDistanceMm));
}

void FloorTracker::match(const std::vector<PersonCandidate>& candidates, std::vector<int>& trackOfCandidate,
                         int64_t nowUs, float dtS) {
  // Per candidate, once: whether it may bring back someone hidden. Nothing that is part of someone
  // in view may: a second maximum, an arm, the streak of flying readings behind them.
  bringsBackHidden_.resize(candidates.size());
  for (size_t c = 0; c < candidates.size(); ++c) {
    bringsBackHidden_[c] = !partOfSomeoneInView(candidates[c]);
  }
  std::vector<Pair> pairs;
  for (size_t t = 0; t < tracks_.size(); ++t) {
    const Track& track = tracks_[t];
    const float awayS = std::min(secondsBetween(track.lastSeenUs, nowUs), tuning_.keepHiddenS) + (track.inView ? 0.0f : dtS);
    // Someone who went out at a side edge comes back where they left: their gate does not grow
    // over the stretch of edge where others come in meanwhile.
    const bool outAtEdge = !track.inView && track.atViewEdge;
    const float gate = tuning_.gateMm + (outAtEdge ? 0.0f : std::min(tuning_.maxSpeedMmPerS * awayS, tuning_.maxGateGrowthMm));
    for (size_t c = 0; c < candidates.size(); ++c) {
      if (!mayMatch(track, candidates[c], bringsBackHidden_[c])) continue;
      const float d = floorDistanceMm(track.place, candidates[c].placeMm);
      if (d > gate || anotherMaximumOfANearerHead(track, candidates[c], d)) continue;
      // Users in view go first: someone hidden comes back only where nobody in view is.
      pairs.push_back({d + (track.inView ? 0.0f : gate), int(t), int(c)});
    }
  }
  std::sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) {
    return a.costMm < b.costMm || (a.costMm == b.costMm && (a.track < b.track || (a.track == b.track && a.candidate < b.candidate)));
  });
  trackOfCandidate.assign(candidates.size(), -1);
  std::vector<bool> taken(tracks_.size(), false);
  for (const Pair& p : pairs) {
    if (taken[size_t(p.track)] || trackOfCandidate[size_t(p.candidate)] >= 0) continue;
    taken[size_t(p.track)] = true;
    trackOfCandidate[size_t(p.candidate)] = p.track;
    Track& track = tracks_[size_t(p.track)];
    const PersonCandidate& found = candidates[size_t(p.candidate)];
    if (found.cutByViewEdge && track.id != 0) continue;
    const float stepS = secondsBetween(track.lastSeenUs, nowUs);
    if (track.inView && stepS > 0.0f) {
      // The place was already moved by the velocity: what is left is the velocity's error.
      const float blend = 1.0f - std::exp(-stepS / tuning_.velocityTimeConstantS);
      track.velocityMmPerS.acrossMm += blend * (found.placeMm.acrossMm - track.place.acrossMm) / stepS;
      track.velocityMmPerS.alongMm += blend * (found.placeMm.alongMm - track.place.alongMm) / stepS;
      const float speed = std::hypot(track.velocityMmPerS.acrossMm, track.velocityMmPerS.alongMm);
      if (speed > tuning_.maxSpeedMmPerS) {
        const float scale = tuning_.maxSpeedMmPerS / speed;
        track.velocityMmPerS = {track.velocityMmPerS.acrossMm * scale, track.velocityMmPerS.alongMm * scale};
      }
    } else if (!track.inView) {
      track.velocityMmPerS = {};
    }
    track.onlyCut = track.onlyCut && (found.cutByViewEdge || found.headAtSideEdge);
    // The place of a head coming into view shifts as more of it shows, by up to a few entry steps;
    // more than that, faster than a walk, is noise at the edge: it starts over from here.
    if (track.onlyCut &&
        floorDistanceMm(found.placeMm, track.place) > tuning_.maxSpeedMmPerS * stepS + 3.0f * tuning_.minEntryStepMm) {
      track.firstSeenUs = nowUs;
      track.firstPlace = found.placeMm;
    }
    placeOnHead(track, found, nowUs);
  }
}

bool FloorTracker::coast(Track& track, const PlanView& view, float dtS, bool headRecent) {
  const GridShape& g = view.shape;
  const int radius = static_cast<int>(std::ceil(tuning_.coastRadiusMm / g.cellMm));
  const int centre = g.cellAt(track.place);
  if (centre < 0) return false;
  const int column = centre % g.columns;
  const int row = centre / g.columns;
  float area = 0.0f;
  uint32_t pixels = 0;
  float sumAcross = 0.0f;
  float sumAlong = 0.0f;
  float bestArea = 0.0f;
  float highest = 0.0f;
  bool cutAbove = false;
  bool atSide = false;
  int best = -1;
  for (int r = std::max(0, row - radius); r <= std::min(g.rows - 1, row + radius); ++r) {
    for (int c = std::max(0, column - radius); c <= std::min(g.columns - 1, column + radius); ++c) {
      const int cell = r * g.columns + c;
      const float a = view.areaMm2[size_t(cell)];
      if (a <= 0.0f || view.structure[size_t(cell)] != 0 || view.stillCell[size_t(cell)] != 0) continue;
      const FloorPoint p = g.centreOf(cell);
      const float d = floorDistanceMm(p, track.place);
      if (d > tuning_.coastRadiusMm) continue;
      const bool nearestToThis = std::none_of(tracks_.begin(), tracks_.end(), [&](const Track& other) {
        return &other != &track && other.inView && floorDistanceMm(p, other.place) < d;
      });
      if (!nearestToThis) continue;
      area += a;
      pixels += view.pixels[size_t(cell)];
      highest = std::max(highest, view.topMm[size_t(cell)]);
      cutAbove = cutAbove || (view.viewEdge[size_t(cell)] & PlanView::kTopEdge) != 0;
      atSide = atSide || (view.viewEdge[size_t(cell)] & PlanView::kSideEdge) != 0;
      sumAcross += a * p.acrossMm;
      sumAlong += a * p.alongMm;
      if (a > bestArea) {
        bestArea = a;
        best = cell;
      }
    }
  }
  if (area < tuning_.minCoastAreaMm2 && float(pixels) < tuning_.minCoastViewShare * float(view.viewPixels)) return false;
  if (!headRecent && ((highest < tuning_.minStandingTopMm && !cutAbove) ||
                      secondsBetween(track.lastHeadUs, lastUs_) > tuning_.maxStandingHeadlessS)) {
    return false;
  }
  // Two people's places lie farther apart: this is the front of someone found beside, walking past
  // where the user left.
  const FloorPoint coasted{sumAcross / area, sumAlong / area};
  const bool onSomeoneWithHead = std::any_of(tracks_.begin(), tracks_.end(), [&](const Track& other) {
    return &other != &track && other.inView && other.id != 0 && other.lastHeadUs == lastUs_ &&
           floorDistanceMm(coasted, other.place) < tuning_.minNewcomerDistanceMm;
  });
  if (onSomeoneWithHead) return false;
  track.place = coasted;
  // Without a head the steps are not to be trusted: the user slows down to where the body is.
  const float keep = std::exp(-dtS / tuning_.velocityTimeConstantS);
  track.velocityMmPerS = {track.velocityMmPerS.acrossMm * keep, track.velocityMmPerS.alongMm * keep};
  track.seedCell = best;
  // What is left of someone going out at a side edge touches it, wherever most of it stands.
  track.atViewEdge = atSide;
  return true;
}

uint16_t FloorTracker::freeId() {
  for (uint16_t id = 1; id <= kMaxUsers; ++id) {
    if (std::none_of(tracks_.begin(), tracks_.end(), [id](const Track& t) { return t.id == id && !t.forgotten; })) return id;
  }
  auto oldest = tracks_.end();
  for (auto it = tracks_.begin(); it != tracks_.end(); ++it) {
    if (it->id == 0 || it->forgotten) continue;
    // A user of the last frame keeps their id through this frame, hidden or not.
    if (it->inView || it->lastSeenUs >= previousUs_) continue;
    if (oldest == tracks_.end() || it->lastSeenUs < oldest->lastSeenUs) oldest = it;
  }
  if (oldest == tracks_.end()) return 0;
  // Marked only: the caller walks the tracks; forgotten ones go at the end of the frame.
  oldest->forgotten = true;
  return oldest->id;
}

bool FloorTracker::partOfSomeoneInView(const PersonCandidate& found) const {
  return std::any_of(tracks_.begin(), tracks_.end(), [&](const Track& t) {
    if (!t.inView) return false;
    const float d = floorDistanceMm(t.place, found.placeMm);
    const bool limbOfUser = t.id != 0 && d < tuning_.limbReachMm && found.topMm < t.topMm - tuning_.limbDropMm;
    const bool streakOfUser = t.id != 0 && inStreakOf(t.place, found, 0.0f);
    // What the top edge of a steep view cuts lies lower the farther it is: the far side of a body
    // cut there shows as a lower top just beyond it.
    const bool cutBeyondUser = t.id != 0 && found.cutAbove && d < tuning_.limbReachMm &&
                               beyond(t.place, found.placeMm, tuning_.streakWidthMm, 0.0f, tuning_.limbReachMm);
    return sameHead(t.place, found.placeMm) || limbOfUser || streakOfUser || cutBeyondUser;
  });
}

bool FloorTracker::anotherMaximumOfANearerHead(const Track& track, const PersonCandidate& found, float distanceMm) const {
  return std::any_of(tracks_.begin(), tracks_.end(), [&](const Track& other) {
    return &other != &track && other.inView && other.id != 0 && floorDistanceMm(other.place, found.placeMm) < distanceMm &&
           sameHead(other.place, found.placeMm);
  });
}

bool FloorTracker::inStreakOf(FloorPoint user, const PersonCandidate& found, float fromMm) const {
  return found.headAreaMm2 < tuning_.minStreakHeadAreaMm2 &&
         beyond(user, found.placeMm, tuning_.streakWidthMm, fromMm, tuning_.streakLengthMm);
}

bool FloorTracker::nearWhereSomeoneIs(const PersonCandidate& found, bool hiddenOnly) const {
  return std::any_of(tracks_.begin(), tracks_.end(), [&](const Track& t) {
    if (hiddenOnly && (t.inView || t.id == 0)) return false;
    return floorDistanceMm(t.place, found.placeMm) < tuning_.gateMm + tuning_.maxGateGrowthMm;
  });
}

bool FloorTracker::narrowHead(const PersonCandidate& found) const {
  // What an edge of the view cuts shows as narrow as it is cut.
  return !found.cutAbove && !found.headAtSideEdge && found.headWidthMm < tuning_.minNewcomerHeadWidthMm;
}

void FloorTracker::addNewcomers(const std::vector<PersonCandidate>& candidates, const std::vector<int>& trackOfCandidate,
                                int64_t nowUs) {
  for (size_t c = 0; c < candidates.size(); ++c) {
    if (trackOfCandidate[c] >= 0) continue;
    const PersonCandidate& found = candidates[c];
    // Little body under a head near where someone hidden is, is most likely them coming out from
    // behind another; elsewhere, and not part of anyone in view, a head seen whole is someone whose
    // body someone or something else hides, or who comes into view from beyond the sensor's
    // range, and a small top is more often the corner of a cupboard in the noise.
    if ((found.partlyHidden && (nearWhereSomeoneIs(found, /*hiddenOnly=*/true) || found.headAreaMm2 < tuning_.minStreakHeadAreaMm2)) ||
        partOfSomeoneInView(found) || narrowHead(found)) {
      continue;
    }
    // Someone else: not a user yet, but their cells are not a neighbour's either. A head cut by the
    // side of the view near a user is most likely that user going out, followed without it, unless
    // another head holds that user.
    const bool leaving = found.cutByViewEdge && std::any_of(tracks_.begin(), tracks_.end(), [&](const Track& t) {
      const int index = static_cast<int>(&t - tracks_.data());
      const bool held = std::find(trackOfCandidate.begin(), trackOfCandidate.end(), index) != trackOfCandidate.end();
      return t.inView && t.id != 0 && !held && floorDistanceMm(t.place, found.placeMm) < tuning_.gateMm;
    });
    if (!leaving) unclaimed_.push_back({0, found.placeMm, found.headCell, 0.0f, found.topMm});
    // Someone cut by the edge of the view is new only away from everyone, hidden or not: the one
    // leaving there is not born again.
    if (found.cutByViewEdge && nearWhereSomeoneIs(found, /*hiddenOnly=*/false)) continue;
    Track track;
    track.firstSeenUs = nowUs;
    track.onlyCut = found.cutByViewEdge;
    track.firstPlace = found.placeMm;
    placeOnHead(track, found, nowUs);
    tracks_.push_back(track);
  }
}

void FloorTracker::forgetOld(int64_t nowUs) {
  tracks_.erase(std::remove_if(tracks_.begin(), tracks_.end(),
                               [&](const Track& t) {
                                 return !t.inView && secondsBetween(t.lastSeenUs, nowUs) > (t.id == 0 ? tuning_.newcomerMissS : tuning_.keepHiddenS);
                               }),
                tracks_.end());
}

void FloorTracker::confirmNewcomers(int64_t nowUs) {
  for (Track& t : tracks_) {
    if (t.id != 0 || !t.inView || secondsBetween(t.firstSeenUs, nowUs) < tuning_.confirmS) continue;
    if (t.onlyCut && floorDistanceMm(t.place, t.firstPlace) < tuning_.minEntryStepMm) continue;
    t.id = freeId();
  }
}

void FloorTracker::update(const std::vector<PersonCandidate>& candidates, const PlanView& view, int64_t timestampUs,
                          std::vector<PlacedTrack>& placed) {
  const float dtS = started_ ? std::clamp(secondsBetween(lastUs_, timestampUs), 0.0f, tuning_.maxFrameGapS) : 0.0f;
  started_ = true;
  previousUs_ = lastUs_;
  lastUs_ = timestampUs;
  predict(dtS);
  match(candidates, trackOfCandidate_, timestampUs, dtS);
  unclaimed_.clear();
  for (size_t c = 0; c < candidates.size(); ++c) {
    const int t = trackOfCandidate_[c];
    if (t >= 0 && tracks_[size_t(t)].id == 0) {
      unclaimed_.push_back({0, candidates[c].placeMm, candidates[c].headCell, 0.0f, candidates[c].topMm});
    }
  }
  for (Track& t : tracks_) {
    if (!t.inView || t.lastSeenUs == timestampUs) continue;
    if (t.id == 0) {
      t.inView = false;
      continue;
    }
    const bool headRecent = secondsBetween(t.lastHeadUs, timestampUs) <= tuning_.maxHeadlessS;
    if (coast(t, view, dtS, headRecent)) {
      t.lastSeenUs = timestampUs;
    } else {
      t.inView = false;
    }
  }
  forgetOld(timestampUs);
  confirmNewcomers(timestampUs);
  addNewcomers(candidates, trackOfCandidate_, timestampUs);
  tracks_.erase(std::remove_if(tracks_.begin(), tracks_.end(), [](const Track& t) { return t.forgotten; }), tracks_.end());
  placed.clear();
  for (const Track& t : tracks_) {
    if (t.inView && t.id != 0) placed.push_back({t.id, t.place, t.seedCell, secondsBetween(t.lastHeadUs, timestampUs), t.topMm});
  }
  std::sort(placed.begin(), placed.end(), [](const PlacedTrack& a, const PlacedTrack& b) { return a.id < b.id; });
  addHiddenToUnclaimed(view, placed);
}

void FloorTracker::addHiddenToUnclaimed(const PlanView& view, const std::vector<PlacedTrack>& placed) {
  for (const Track& t : tracks_) {
    if (t.inView || t.id == 0) continue;
    // Expected where someone in view is, they would take that someone's body.
    const bool onSomeone = std::any_of(placed.begin(), placed.end(), [&](const PlacedTrack& p) {
      return floorDistanceMm(p.placeMm, t.place) < tuning_.minNewcomerDistanceMm;
    });
    if (!onSomeone) unclaimed_.push_back({0, t.place, view.shape.cellAt(t.place), 0.0f, t.topMm});
  }
}

void FloorTracker::hide(uint16_t id) {
  for (Track& t : tracks_) {
    if (t.id == id) t.inView = false;
  }
}

}  // namespace corvane::people
