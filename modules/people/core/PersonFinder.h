#pragma once
// Finds people in the plan view by their shape: a head, that is a cell higher than everything
// around it whose top is small, over a body.
//
// A cell counts when the points in it show at least minCellAreaMm2 (noise and flying pixels show
// less). A head is a counted cell whose top lies minHeadTopMm to maxHeadTopMm above the floor and is
// the highest within headSeparationMm (two people who touch still have their heads that far apart)
// but for what lies more than behindHeadMm behind it on the line of sight; structure cells (walls, cupboards, door frames that reach past any person) and still furniture
// well over the head are left out of that comparison, so a person in front of a wall or a cupboard
// keeps their head; a top lower than lowHeadTopMm (a child's) must show minLowHeadAreaMm2 within
// headDropMm. The cells within headDropMm of the top, connected to it, must stay within
// maxHeadRadiusMm of it, and within maxHeadWidthMm across the line of sight (the top of a wall, a
// door, a table, a chair's back, a sofa or a cupboard is flat across wider than a head). A top cut by a side edge may be someone coming in, or the end of a shelf or a
// wall: it is marked as cut, for the tracker to tell by whether it comes in. A top cut by the top
// edge of the view (a sensor looking steeply down, people near it) is a body seen up to where the
// view ends: it counts from minCutTopMm when what the edge cuts there, followed along the edge (down
// to headDropMm below its top where that is lower), stays within maxCutRadiusMm (a body's
// cross-section; a wall's is wider), and not at a corner of the view.
// No head stands on structure (what the top of the view cuts higher than a head seen whole, what
// lies just beyond a wall) or on a still cell (StaticCells), nor has more than maxStillHeadShare
// of its area on still cells: a piece of a cabinet's top that someone walking past leaves in view looks like a
// head, but stood still for longer than anyone found there, since people's own cells are never
// learnt. And the cells connected to the head within bodyRadiusMm must
// show minBodyAreaMm2: a lamp, a shelf edge or a hand swinging apart from its body has no body
// under it, and more than its head: at most maxHeadShareOfBody of it lies within headDropMm of the
// top (the flat top of a box or of a cupboard's side shows nearly all of it there). A head over
// less body, down to minHiddenBodyAreaMm2, is marked partly hidden: someone coming out from behind
// another shows their head first (the tracker finds a hidden user again on it, and starts someone
// new on it only away from everyone).
// Motion plays no part, so a person standing still from the first frame is found like anyone else.
//
// Cost: one look around each counted cell in person height (a few thousand cells, 9 x 9 each), and
// a small flood for each maximum.
// Fails for a person lying or crouching below minHeadTopMm; for a child's head right beside an
// adult's shoulder (not the highest within headSeparationMm: found once they are a little apart);
// for a head against a wall that runs on out of view at the top within 250 mm (the wall's cut top is
// higher); for a tall narrow object (a coat stand) that has a head-sized top; and, in a steep view,
// for a chair's back cut by the top edge, which counts until StaticCells learns it.
#include <vector>

#include "Vocabulary.h"

namespace corvane::people {

struct PersonFinderTuning {
  // A cell of a person's outline shows a few thousand mm^2 even at 7 m (a 50 mm strip of body a
  // few cm high); a speck of noise shows a few hundred.
  float minCellAreaMm2 = 3000.0f;
  // From a small child (1 m, whose top reads 950 mm and more at 8 m with the noise and the depth
  // steps of a Kinect-class sensor) to a tall adult of 2.05 m with some hair; a chair's back
  // (0.9 m) and a table (0.75 m) are lower, the top of a door (2.1 m and more, seen through a
  // corridor's far end) or the end of a wall higher.
  float minHeadTopMm = 950.0f;
  float maxHeadTopMm = 2100.0f;
  // A head lower than 1.1 m is a child's, whose top shows 12 000 mm^2 or more within headDropMm;
  // the noisy foot of a far wall or the edge of something at that height shows a few thousand.
  float lowHeadTopMm = 1100.0f;
  float minLowHeadAreaMm2 = 11000.0f;
  // A head higher than 1.9 m is a tall adult's, seen whole: 35 000 mm^2 or more within headDropMm
  // in our scenes. The top of a cupboard, a shelf or a door frame at that height, seen past its
  // front, shows a few thousand.
  float tallHeadTopMm = 1900.0f;
  float minTallHeadAreaMm2 = 20000.0f;
  // What lies within headDropMm of a head's top is at most 80 % of the body around it: heads over a
  // whole body show a third of it (99 in 100 show under 62 %), head and shoulders over a cupboard
  // that hides the rest 70 to 72 %; the flat top of a box, the side of a cupboard or a door's edge
  // seen past someone shows nearly all of it.
  float maxHeadShareOfBody = 0.8f;
  // People's own cells are never learnt as still, so no head lies on still cells; the strip of a
  // cabinet's top that someone walking past leaves in view does, all but its noisiest cell, whose
  // top has just risen past what was learnt. At most 10 % of a head's area may lie on still cells.
  float maxStillHeadShare = 0.1f;
  // Two heads that touch lie at least 250 mm apart, centre to centre.
  float headSeparationMm = 250.0f;
  // The sensor sees the front of a head, whose top lies less than 150 mm behind it along the line
  // of sight; what is higher farther back is not the same head: the readings of a wall behind
  // that the depth noise spreads forward (140 mm steps at 7 m), or someone taller behind.
  float behindHeadMm = 150.0f;
  // Still furniture more than 200 mm higher than a head beside it is something tall the person
  // stands in front of, not a higher part of them.
  float headBelowFurnitureMm = 200.0f;
  // A head is about 150 to 250 mm across and stands over the shoulders by 150 to 300 mm (a small
  // child's by little more than 100 mm): what lies within 100 mm of its top is head, and stays
  // within 260 mm of its highest cell (the noise of a
  // sensor at 8 m, 100 mm, widens it).
  float headDropMm = 100.0f;
  float maxHeadRadiusMm = 260.0f;
  // The noise widens a head along the line of sight only: across it, the cells within headDropMm
  // of a head's top lie at most 300 mm apart, centre to centre (245 mm at most in our scenes, over
  // 8 000 heads); the band of a cupboard's flat top seen past its front lies wider.
  float maxHeadWidthMm = 300.0f;
  // A sensor that looks steeply down cuts people near it at the top edge of its view: what shows
  // of them is their body up to where it is cut. Cut at 0.7 m or higher (a body seen up to the
  // hips at least), a cross-section up to 350 mm from its highest cell (a body's across the
  // shoulders or hips) counts as a person; the cut top of a wall, a cupboard or a table is wider,
  // and a chair's back cut as high counts until it has stood still for StaticCells' learning time.
  float minCutTopMm = 700.0f;
  float maxCutRadiusMm = 350.0f;
  // Around a head the body shows at least 0.04 m^2 within 350 mm (a child's torso, or the head
  // and shoulders of someone in a back row); a lamp or a hand shows less.
  float bodyRadiusMm = 350.0f;
  float minBodyAreaMm2 = 40000.0f;
  // Someone coming out from behind another shows their head first, over 0.015 m^2 of body or more:
  // found as partly hidden, enough to find a hidden user again where they are expected, not to
  // make anyone new near someone.
  float minHiddenBodyAreaMm2 = 15000.0f;
};

class PersonFinder {
 public:
  explicit PersonFinder(const PersonFinderTuning& tuning) : tuning_(tuning) {}

  // The people in view, in the order of their head cells.
  void find(const PlanView& view, std::vector<PersonCandidate>& candidates);

  const PersonFinderTuning& tuning() const { return tuning_; }

 private:
  bool isHighest(const PlanView& view, int cell) const;
  // What lies within a head's drop of its top, connected to it.
  struct HeadFlood {
    FloorPoint centre;
    float areaMm2 = 0.0f;
    float stillAreaMm2 = 0.0f;  // of it on still cells
    float widthMm = 0.0f;       // across the line of sight, centre to centre
    bool cut = false;           // the side of the view cuts its top
    bool atSideEdge = false;    // some of it touches the side of the view
  };
  bool headIsSmall(const PlanView& view, int cell, bool cutAbove, HeadFlood& head);
  float bodyArea(const PlanView& view, int cell);
  // Visits the cells with points connected to start (up to link cells apart, no structure) that
  // joins accepts, within radiusMm of it; stops with false as soon as visit returns false.
  template <typename Joins, typename Visit>
  bool flood(const PlanView& view, int start, int link, float radiusMm, Joins joins, Visit visit);

  PersonFinderTuning tuning_;
  std::vector<int> flood_;       // cells of the head flood
  std::vector<int> floodMark_;   // per cell: the flood it last joined
  int floodCount_ = 0;
};

}  // namespace corvane::people
