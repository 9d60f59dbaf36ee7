#pragma once
// Gives every depth pixel the label of the person whose floor column it falls in.
//
// The cells of the plan view are handed out from each placed user's seed cell outwards, all users
// at once, one ring of neighbouring cells (8-neighbourhood) after the other: a cell goes to the
// user who reaches it first, over cells that hold points, never to a structure cell (a wall behind
// a person) or a still cell (the sofa they stand behind), never farther than reachMm from the
// user's place, and never one more within another user's spread (spreadPerHeight, nearerMm). So two
// people who touch part between them by their sizes, and an arm, a carried box or a bag held out stays with its person. A pixel
// then takes the user of its cell: parts of a person without depth in the image (hair, dark
// clothes, the projector's shadow) do not cut them in two, since the rest of their column still
// stands on the same cells. A pixel no higher than the furniture learnt in its cell (StaticCells)
// is the furniture's, not the person's who stands in the same cell behind it.
//
// Knobs: LabellerTuning. Cost: a flood over the cells around the users, one pass over the map.
// Fails for an object held out farther than reachMm (it is nobody's), and gives a chair or a wall
// within reachMm, touching a person's column and not learnt as still, to the person.
#include <array>
#include <cstdint>
#include <vector>

#include "Vocabulary.h"

namespace corvane::people {

struct LabellerTuning {
  // A still surface's top moves with the depth noise; 40 mm above its learnt top covers most of
  // it, and more gives the body of someone standing behind a sofa's back to the sofa (80 mm cost
  // 3 % of a half-hidden walker's pixels on the realistic noise).
  float furnitureToleranceMm = 40.0f;
  // An arm stretched out, or a box carried in front, reaches 600 mm from where the head is over
  // the floor; someone else stands farther than that from the head.
  float reachMm = 600.0f;
  // A body spreads from under its head by about 0.3 of its height (shoulders, arms, clothes): 0.5 m
  // for an adult of 1.7 m, 0.3 m for a 1 m child. A cell more than 20 mm further out of one user's
  // spread (its distance from their place less their spread) than out of another's is not taken:
  // so an adult keeps the side of their body that is nearer to the child beside them than to
  // themselves, and the part of someone behind that shows beside the one in front, cut off from
  // the rest of their column where they are hidden, is theirs or nobody's, not the front one's.
  float spreadPerHeight = 0.3f;
  float nearerMm = 20.0f;
  // A user followed without their head for more than 0.6 s must show at least 30 cm^2 or 0.03 % of
  // the view (92 of 640 x 480 pixels, less than a shoulder going out near the sensor shows): a
  // few specks where they were expected are noise, or what is left of them at the edge of the view
  // after they left; someone passing behind another shows their head again within that time.
  float minUserAreaMm2 = 3000.0f;
  float minUserViewShare = 0.0003f;
  float maxSmallHeadlessS = 0.6f;
  // A pixel with fewer than two of its eight neighbours on the same user is a stray: a reading of
  // someone behind, seen through a gap, that fell into the column of the one in front. 0 keeps all.
  float minSameNeighbours = 2.0f;
};

class ColumnLabeller {
 public:
  ColumnLabeller(const Projection& projection, const LabellerTuning& tuning)
      : projection_(projection), tuning_(tuning) {}

  // Writes labelsOut (width x height, caller-owned) from cellOfPixel and the placed users, and the
  // users, sorted by id, into users; a user placed without their head for more than
  // maxSmallHeadlessS who shows less than minUserAreaMm2 and minUserViewShare is left out and
  // keeps no pixel.
  // floor is the plane the plan view was built on.
  // unclaimed are people found who are no user yet (id 0): their cells grow like a user's and stay
  // unlabelled, so a neighbour's column does not take in someone coming in beside them.
  void label(const PlanView& view, const std::vector<PlacedTrack>& placed,
             const std::vector<PlacedTrack>& unclaimed, const int32_t* cellOfPixel,
             const uint16_t* depthMm, const Plane& floor, uint16_t* labelsOut, std::vector<TrackedUser>& users);

 private:
  void growColumns(const PlanView& view, const std::vector<PlacedTrack>& placed,
                   const std::vector<PlacedTrack>& unclaimed);

  const Projection& projection_;
  LabellerTuning tuning_;
  // Whole-number sums of a user's pixels (depth in mm, column u, row v), exact in any order: the
  // centre of mass follows from them (Projection::xPerDepthAt), and the area from zSquared.
  struct UserSums {
    uint64_t count = 0, z = 0, uz = 0, vz = 0, zSquared = 0;
  };
  // columnLabels_ from the columns, without the pixels no higher than the furniture in their cell.
  void labelColumns(const PlanView& view, const int32_t* cellOfPixel, const uint16_t* depthMm, const Plane& floor);
  // labelsOut from columnLabels_ without the strays (pixels with fewer than minSameNeighbours of
  // their eight neighbours on their own user), and each user's sums.
  void keepAndSum(const uint16_t* depthMm, uint16_t* labelsOut, std::array<UserSums, kMaxUsers + 1>& sums);
  // The users from their sums; a small one followed without a head too long is taken out.
  void reportUsers(const std::vector<PlacedTrack>& placed, const std::array<UserSums, kMaxUsers + 1>& sums,
                   uint16_t* labelsOut, std::vector<TrackedUser>& users) const;
  // User id per cell, 0 for none, after one 0 for the pixels without a cell; 32 bits wide, for
  // a vector gather, with a bit for the cells that hold furniture. While the columns grow, the
  // number of the seed a cell grew from.
  std::vector<uint32_t> ownerOfCell_;
  std::vector<PlacedTrack> seeds_;   // the users and the unclaimed people the cells grow from
  std::vector<uint16_t> columnLabels_;  // per pixel: its column's user, before strays are dropped
  std::vector<uint8_t> chunkFlags_;  // per row and chunk of it: whether a pixel has an owner, or furniture
  std::vector<uint16_t> noneRow_;    // a row of nobody's, for the neighbours outside the view
  std::vector<uint8_t> open_;  // per cell: 1 while a user may still take it
  std::vector<std::vector<size_t>> rivals_;  // per seed: the seeds near enough to contest its cells
  std::vector<int> ring_;
  std::vector<int> nextRing_;
};

}  // namespace corvane::people
