#include "PersonFinder.h"

#include <algorithm>
#include <cmath>

namespace corvane::people {
namespace {

int radiusInCells(float mm, float cellMm) { return std::max(1, static_cast<int>(std::lround(mm / cellMm))); }

}  // namespace

bool PersonFinder::isHighest(const PlanView& view, int cell) const {
  const GridShape& g = view.shape;
  const int radius = radiusInCells(tuning_.headSeparationMm, g.cellMm);
  const int column = cell % g.columns;
  const int row = cell / g.columns;
  const float top = view.topMm[static_cast<size_t>(cell)];
  const float* tops = view.topMm.data();
  const float* area = view.areaMm2.data();
  const uint8_t* structure = view.structure.data();
  const uint8_t* still = view.stillCell.data();
  // How far each cell lies behind this one along the line of sight from the sensor's foot, the
  // floor's origin: linear in the column and the row.
  const FloorPoint here = g.centreOf(cell);
  const float range = std::max(std::hypot(here.acrossMm, here.alongMm), 1.0f);
  const float sightAcross = here.acrossMm / range;
  const float sightAlong = here.alongMm / range;
  // The rows of the disc nearest first (0, 1, -1, 2, -2, ...): a cell that is not the highest
  // mostly has a higher one right beside it. Each row's cells are looked at without a branch.
  for (int k = 0; k <= 2 * radius; ++k) {
    const int dr = (k % 2 == 1 ? 1 : -1) * ((k + 1) / 2);
    const int r = row + dr;
    if (r < 0 || r >= g.rows) continue;
    int half = 0;
    while ((half + 1) * (half + 1) + dr * dr <= radius * radius) ++half;
    const int firstColumn = std::max(0, column - half);
    const int first = r * g.columns + firstColumn;
    const int last = r * g.columns + std::min(g.columns - 1, column + half);
    const FloorPoint firstCentre = g.centreOf(first);
    const float firstBehind = firstCentre.acrossMm * sightAcross + firstCentre.alongMm * sightAlong - range;
    const float behindPerColumn = g.cellMm * sightAcross;
    bool higher = false;
    for (int other = first; other <= last; ++other) {
      const float otherTop = tops[other];
      // The sensor sees a head's front: its top lies less than behindHeadMm behind. What is higher
      // farther back is something else (the noisy readings of a wall, someone taller behind).
      const bool farBehind = firstBehind + float(other - first) * behindPerColumn > tuning_.behindHeadMm;
      // Tall structure and cells with too few points do not count, nor still furniture well over a
      // head (a cupboard or a shelf it stands in front of); what is about as high may be the same
      // furniture's own noisy top. A wall cut by the top of the view counts: what stands just in
      // front of it is its own noisy foot more often than a head. Ties go to the earlier cell, so
      // a flat top yields one maximum at most.
      const bool furnitureAbove = (still[other] != 0) & (otherTop > top + tuning_.headBelowFurnitureMm);
      higher |= (other != cell) & (structure[other] != PlanView::kTall) & !furnitureAbove & !farBehind &
                !(area[other] < tuning_.minCellAreaMm2) & ((otherTop > top) | ((otherTop == top) & (other < cell)));
    }
    if (higher) return false;
  }
  return true;
}

template <typename Joins, typename Visit>
bool PersonFinder::flood(const PlanView& view, int start, int link, float radiusMm, Joins joins, Visit visit) {
  const GridShape& g = view.shape;
  if (floodMark_.size() != static_cast<size_t>(g.cellCount())) floodMark_.assign(static_cast<size_t>(g.cellCount()), 0);
  ++floodCount_;
  const FloorPoint centre = g.centreOf(start);
  flood_.clear();
  flood_.push_back(start);
  floodMark_[static_cast<size_t>(start)] = floodCount_;
  for (size_t next = 0; next < flood_.size(); ++next) {
    const int at = flood_[next];
    if (!visit(at)) return false;
    const int column = at % g.columns;
    const int row = at / g.columns;
    for (int r = std::max(0, row - link); r <= std::min(g.rows - 1, row + link); ++r) {
      for (int c = std::max(0, column - link); c <= std::min(g.columns - 1, column + link); ++c) {
        const int other = r * g.columns + c;
        if (floodMark_[static_cast<size_t>(other)] == floodCount_) continue;
        if (view.areaMm2[static_cast<size_t>(other)] <= 0.0f || view.structure[static_cast<size_t>(other)] == PlanView::kTall) continue;
        if (!joins(other) || floorDistanceMm(g.centreOf(other), centre) > radiusMm) continue;
        floodMark_[static_cast<size_t>(other)] = floodCount_;
        flood_.push_back(other);
      }
    }
  }
  return true;
}

bool PersonFinder::headIsSmall(const PlanView& view, int cell, bool cutAbove, HeadFlood& head) {
  head = HeadFlood{};
  const float floorOfHead = view.topMm[static_cast<size_t>(cell)] - tuning_.headDropMm;
  // A wall cut just above minCutTopMm dips under it along the edge in the noise: what is cut is
  // followed down to a head's drop below the top, whichever is lower.
  const float lowestCut = std::min(tuning_.minCutTopMm, floorOfHead);
  const float radius = cutAbove ? tuning_.maxCutRadiusMm : tuning_.maxHeadRadiusMm;
  // The flood may go one cell past the radius: reaching there means the top is too wide.
  const float limit = radius + view.shape.cellMm;
  float sumAcross = 0.0f;
  float sumAlong = 0.0f;
  int count = 0;
  // Across the line of sight a head is as wide as it is: the depth noise spreads it along the line
  // only. sightAcross, sightAlong: the line's direction on the floor.
  const FloorPoint peak = view.shape.centreOf(cell);
  const float range = std::max(1.0f, std::hypot(peak.acrossMm, peak.alongMm));
  const float sightAcross = peak.acrossMm / range;
  const float sightAlong = peak.alongMm / range;
  float leftMost = 0.0f;
  float rightMost = 0.0f;
  const bool small = flood(
      // Neighbours only: a step over a gap could land on the head of someone beside.
      // What the top edge cuts is followed along the edge whatever its height there: the cut
      // height changes along a wall when the sensor is rolled or the wall runs away from it.
      // Sparse far readings along the edge are linked over the gaps a surface leaves.
      view, cell, cutAbove ? view.linkCells : 1, limit,
      [&](int other) {
        const size_t o = static_cast<size_t>(other);
        return cutAbove ? (view.viewEdge[o] & PlanView::kTopEdge) != 0 && view.topMm[o] >= lowestCut
                        : view.topMm[o] >= floorOfHead;
      },
      [&](int at) {
        const FloorPoint p = view.shape.centreOf(at);
        const float fromPeak = floorDistanceMm(p, peak);
        if (fromPeak > radius) return false;
        const float aside = (p.acrossMm - peak.acrossMm) * sightAlong - (p.alongMm - peak.alongMm) * sightAcross;
        leftMost = std::min(leftMost, aside);
        rightMost = std::max(rightMost, aside);
        if (!cutAbove && rightMost - leftMost > tuning_.maxHeadWidthMm) return false;
        // A side edge cuts the head of someone coming in, and the end of a shelf or a wall: what
        // moved is the former.
        const uint8_t edge = view.viewEdge[static_cast<size_t>(at)];
        if (fromPeak <= 0.5f * view.shape.cellMm && (edge & PlanView::kSideEdge) != 0) head.cut = true;
        if ((edge & PlanView::kSideEdge) != 0) head.atSideEdge = true;
        sumAcross += p.acrossMm;
        sumAlong += p.alongMm;
        ++count;
        head.areaMm2 += view.areaMm2[static_cast<size_t>(at)];
        if (view.stillCell[static_cast<size_t>(at)] != 0) head.stillAreaMm2 += view.areaMm2[static_cast<size_t>(at)];
        return true;
      });
  if (!small) return false;
  head.widthMm = rightMost - leftMost;
  head.centre = {sumAcross / float(count), sumAlong / float(count)};
  return true;
}

float PersonFinder::bodyArea(const PlanView& view, int cell) {
  float area = 0.0f;
  flood(view, cell, view.linkCells, tuning_.bodyRadiusMm, [](int) { return true; },
        [&](int at) {
          area += view.areaMm2[static_cast<size_t>(at)];
          return true;
        });
  return area;
}

void PersonFinder::find(const PlanView& view, std::vector<PersonCandidate>& candidates) {
  candidates.clear();
  const int cells = view.shape.cellCount();
  for (int cell = 0; cell < cells; ++cell) {
    const float top = view.topMm[static_cast<size_t>(cell)];
    // The top edge of the view cutting the top: the real top lies above it, and what shows is a
    // body's cross-section there, seen from a sensor that looks steeply down.
    const bool cutAbove = (view.viewEdge[static_cast<size_t>(cell)] & PlanView::kTopEdge) != 0;
    if (top < (cutAbove ? tuning_.minCutTopMm : tuning_.minHeadTopMm) || top > tuning_.maxHeadTopMm) continue;
    // Still furniture: someone standing there since the first frame is a user, and users' own
    // cells are never learnt as still.
    if (view.areaMm2[static_cast<size_t>(cell)] < tuning_.minCellAreaMm2 || view.stillCell[static_cast<size_t>(cell)] != 0 ||
        view.structure[static_cast<size_t>(cell)] >= PlanView::kCutTall) {
      continue;
    }
    if (!isHighest(view, cell)) continue;
    HeadFlood head;
    if (!headIsSmall(view, cell, cutAbove, head)) continue;
    if (!cutAbove && top < tuning_.lowHeadTopMm && head.areaMm2 < tuning_.minLowHeadAreaMm2) continue;
    if (head.stillAreaMm2 > tuning_.maxStillHeadShare * head.areaMm2) continue;
    if (!cutAbove && top > tuning_.tallHeadTopMm && head.areaMm2 < tuning_.minTallHeadAreaMm2) continue;
    // Cut at the top and at a side: a corner of the view, where a wall running out of view on two
    // sides shows a top as small as a body's.
    if (cutAbove && head.cut) continue;
    const float body = bodyArea(view, cell);
    if (body < tuning_.minHiddenBodyAreaMm2) continue;
    // A whole body shows more than its head: a flat top (a box, the side of a cupboard, the edge of
    // a door behind someone) shows about as much at its top as in all of it.
    if (body >= tuning_.minBodyAreaMm2 && head.areaMm2 > tuning_.maxHeadShareOfBody * body) continue;
    candidates.push_back({head.centre, cell, top, body, head.areaMm2, head.widthMm, head.cut, head.atSideEdge, cutAbove,
                          body < tuning_.minBodyAreaMm2});
  }
}

}  // namespace corvane::people
