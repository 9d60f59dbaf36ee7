#include <gtest/gtest.h>

#include <algorithm>

#include "IdentityTracker.h"
#include "PersonShape.h"

namespace corvane::people {
namespace {

// A region on a one-row map, covering pixels [begin, end).
// Its centre lies 2 mm to the right per pixel plus xShiftMm, at depth zMm.
struct Span {
  int begin;
  int end;
  bool person = true;
  float areaMm2 = 300000.0f;
  float zMm = 3000.0f;
  float xShiftMm = 0.0f;
  float lowestMm = 80.0f;
  float highestMm = 0.0f;  // 0: 1700 mm for a person, 600 mm for anything else
};

// Drives an IdentityTracker over frames of spans, feeding each frame's labels into the next.
class TrackerRun {
 public:
  static constexpr int kPixels = 2000;
  // The spans' centres lie at y = 900 mm, so they stand on a level floor.
  const Plane kLevelFloor{{0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};

  std::vector<uint16_t> step(const std::vector<Span>& spans) {
    std::vector<Region> regions;
    std::vector<RegionRun> runs;
    for (const Span& span : spans) {
      Region r;
      r.pixelCount = span.end - span.begin;
      r.sumXMm = (2.0 * (span.begin + span.end) / 2.0 + span.xShiftMm) * r.pixelCount;
      r.sumYMm = 900.0 * r.pixelCount;
      r.sumZMm = double(span.zMm) * r.pixelCount;
      r.areaMm2 = span.areaMm2;
      r.lowestMm = span.lowestMm;
      r.highestMm = span.highestMm != 0.0f ? span.highestMm : span.person ? 1700.0f : 600.0f;
      r.leftMm = 0.0f;
      r.rightMm = 500.0f;
      regions.push_back(r);
      runs.push_back({span.begin, span.end - span.begin, static_cast<int32_t>(regions.size())});
    }
    std::vector<uint16_t> idOfRegion;
    tracker_.assign(regions, runs, previous_.data(), kLevelFloor, idOfRegion, users_);
    std::fill(previous_.begin(), previous_.end(), uint16_t{0});
    for (const RegionRun& run : runs) {
      std::fill_n(previous_.begin() + run.start, run.length, idOfRegion[static_cast<size_t>(run.region - 1)]);
    }
    return idOfRegion;
  }

  const std::vector<TrackedUser>& users() const { return users_; }

 private:
  IdentityTracker tracker_;
  std::vector<uint16_t> previous_ = std::vector<uint16_t>(kPixels, 0);
  std::vector<TrackedUser> users_;
};

using Ids = std::vector<uint16_t>;

TEST(IdentityTracker, NewPeopleGetTheLowestIdsInRegionOrder) {
  TrackerRun run;
  // Something of no one's shape, metres from both, is no one.
  EXPECT_EQ(run.step({{0, 100}, {200, 300, false, 300000.0f, 3000.0f, 3000.0f}, {400, 500}}), (Ids{1, 0, 2}));
}

TEST(IdentityTracker, OverlapKeepsEachPersonsId) {
  TrackerRun run;
  ASSERT_EQ(run.step({{0, 100}, {300, 400}}), (Ids{1, 2}));
  // Both moved; the regions now come in the other order as well.
  EXPECT_EQ(run.step({{250, 350}, {60, 160}}), (Ids{2, 1}));
  EXPECT_EQ(run.step({{220, 320}, {120, 215}}), (Ids{2, 1}));
}

TEST(IdentityTracker, AContinuingUserNeedsNoPersonShape) {
  TrackerRun run;
  ASSERT_EQ(run.step({{0, 100}}), (Ids{1}));
  // Only the head and shoulders still show.
  EXPECT_EQ(run.step({{10, 60, false, 40000.0f}}), (Ids{1}));
  // A sliver too small to be anyone: the user is gone.
  EXPECT_EQ(run.step({{20, 40, false, IdentityTracker::kMinKeepAreaMm2 / 2}}), (Ids{0}));
  EXPECT_TRUE(run.users().empty());
}

TEST(IdentityTracker, PiecesOfOneUserStayThatUserUnlessTheyLookLikeSomeoneElse) {
  TrackerRun run;
  ASSERT_EQ(run.step({{0, 300}}), (Ids{1}));
  // Cut in two by a pole: the smaller piece is not a person on its own.
  EXPECT_EQ(run.step({{0, 200}, {210, 300, false}}), (Ids{1, 1}));
  ASSERT_EQ(run.users().size(), 1u);
  EXPECT_EQ(run.users()[0].pixelCount, 290);
  // A leg cut off by the other one is shaped like someone, but far smaller than the rest: it stays.
  EXPECT_EQ(run.step({{0, 200}, {210, 300, true, 120000.0f}}), (Ids{1, 1}));
  // Specks on the wall far behind, where the user stood a frame ago, stay nobody's.
  EXPECT_EQ(run.step({{0, 150}, {150, 200, false, 20000.0f, 7000.0f}, {210, 300, false}}), (Ids{1, 0, 1}));
  // Two people who came in together walk apart: the one overlapping less is new.
  EXPECT_EQ(run.step({{0, 120}, {180, 300}}), (Ids{1, 2}));
}

TEST(IdentityTracker, PiecesOfNoOneThatMakeAPersonTogetherAreOneNewcomer) {
  TrackerRun run;
  // A head and shoulders above someone in front, and legs below them, where they stand.
  const Span head{0, 50, false, 60000.0f, 3000.0f, 0.0f, 1300.0f, 1700.0f};
  const Span legs{60, 120, false, 60000.0f, 3000.0f, 0.0f, 80.0f, 700.0f};
  EXPECT_EQ(run.step({head, legs}), (Ids{1, 1}));
  // Far back, a head and shins show less than one region must to be a person on its own.
  TrackerRun far;
  Span farHead = head, farShins = legs;
  farHead.areaMm2 = 15000.0f;
  farShins.areaMm2 = 30000.0f;
  EXPECT_EQ(far.step({farHead, farShins}), (Ids{1, 1}));
  // Specks where a head and feet would be are still no one.
  TrackerRun specks;
  farHead.areaMm2 = 10000.0f;
  farShins.areaMm2 = 10000.0f;
  EXPECT_EQ(specks.step({farHead, farShins}), (Ids{0, 0}));
  // Someone coming in at the edge of the view, their shoulder and arm cut off from the rest: the
  // piece within reach is the newcomer's.
  TrackerRun edge;
  EXPECT_EQ(edge.step({{0, 100}, {110, 150, false, 60000.0f}}), (Ids{1, 1}));
  // Pieces a row apart are not one person; neither piece is anyone on its own.
  TrackerRun apart;
  Span farLegs = legs;
  farLegs.xShiftMm = 900.0f;
  EXPECT_EQ(apart.step({head, farLegs}), (Ids{0, 0}));
  // Two heads without legs are no one either.
  TrackerRun heads;
  Span otherHead = head;
  otherHead.begin = 60;
  otherHead.end = 110;
  EXPECT_EQ(heads.step({head, otherHead}), (Ids{0, 0}));
}

TEST(IdentityTracker, ALostIdWaitsOneFrameBeforeItIsGivenAgain) {
  TrackerRun run;
  ASSERT_EQ(run.step({{0, 100}, {300, 400}}), (Ids{1, 2}));
  EXPECT_EQ(run.step({{300, 400}, {700, 800}}), (Ids{2, 3}));
  EXPECT_EQ(run.step({{300, 400}, {700, 800}, {1000, 1100}}), (Ids{2, 3, 1}));
}

// A walks in front; B, a metre behind, jogs 80 mm a frame towards A's side and then vanishes behind
// A for hiddenFrames frames. Returns the ids of A and of a sliver of B that then shows where B is
// expected by now, nowhere near the pixels B had.
Ids sliverAfterHiding(int hiddenFrames, bool newcomerMeanwhile) {
  TrackerRun run;
  const Span a{0, 100};
  auto b = [](int frame) { return Span{300, 400, true, 300000.0f, 4000.0f, -80.0f * frame}; };
  EXPECT_EQ(run.step({a, b(0)}), (Ids{1, 2}));
  for (int frame = 1; frame <= 4; ++frame) EXPECT_EQ(run.step({a, b(frame)}), (Ids{1, 2}));
  for (int frame = 5; frame < 5 + hiddenFrames; ++frame) {
    if (newcomerMeanwhile && frame == 6) {
      EXPECT_EQ(run.step({a, {1500, 1600, true, 300000.0f, 3000.0f, 3000.0f}}), (Ids{1, 2}));
    } else {
      run.step({a});
    }
  }
  // B's centre would be at 700 - 80 x frames along x; the sliver's centre lies 40 mm short of it.
  const float expectedXMm = 700.0f - 80.0f * static_cast<float>(5 + hiddenFrames);
  const Span sliver{1000, 1030, false, 40000.0f, 4000.0f, expectedXMm + 40.0f - 2030.0f};
  const Ids ids = run.step({a, sliver});
  return ids;
}

TEST(IdentityTracker, SomeoneWhoPassesBehindAnotherComesBackWithTheirId) {
  // A sliver of no one's shape, where B is expected, is B again: they kept moving while hidden, and
  // the sliver shows far from where they were last seen.
  EXPECT_EQ(sliverAfterHiding(8, false), (Ids{1, 2}));
  EXPECT_EQ(sliverAfterHiding(IdentityTracker::kMaxHiddenFrames, false), (Ids{1, 2}));
  // Hidden for longer, B is forgotten: the sliver is nobody.
  EXPECT_EQ(sliverAfterHiding(IdentityTracker::kMaxHiddenFrames + 1, false), (Ids{1, 0}));
  // A newcomer took B's id meanwhile: it stays the newcomer's, and the sliver is nobody.
  EXPECT_EQ(sliverAfterHiding(8, true), (Ids{1, 0}));
}

TEST(IdentityTracker, AtMostSixteenUsers) {
  TrackerRun run;
  std::vector<Span> crowd;
  // A step apart from each other on the floor.
  for (int k = 0; k < 17; ++k) crowd.push_back({k * 100, k * 100 + 90, true, 300000.0f, 3000.0f, k * 800.0f});
  Ids expected;
  for (uint16_t id = 1; id <= 16; ++id) expected.push_back(id);
  expected.push_back(0);
  ASSERT_EQ(run.step(crowd), expected);
  ASSERT_EQ(run.users().size(), 16u);

  // The first leaves: the one who waited gets id 1 a frame later.
  crowd.erase(crowd.begin());
  Ids afterLeaving(expected.begin() + 1, expected.end());
  EXPECT_EQ(run.step(crowd), afterLeaving);
  afterLeaving.back() = 1;
  EXPECT_EQ(run.step(crowd), afterLeaving);
}

TEST(IdentityTracker, UsersAreSortedByIdWithTheirPixelsAndCentre) {
  TrackerRun run;
  run.step({{0, 100}, {300, 400}});
  run.step({{300, 400}, {0, 50}, {50, 100, false}});
  const std::vector<TrackedUser>& users = run.users();
  ASSERT_EQ(users.size(), 2u);
  EXPECT_EQ(users[0].id, 1);
  EXPECT_EQ(users[0].pixelCount, 100);
  EXPECT_FLOAT_EQ(users[0].centreOfMassMm.x, 100.0f);  // mean of the two pieces' 50 and 150
  EXPECT_FLOAT_EQ(users[0].centreOfMassMm.z, 3000.0f);
  EXPECT_EQ(users[1].id, 2);
  EXPECT_EQ(users[1].pixelCount, 100);
  EXPECT_FLOAT_EQ(users[1].centreOfMassMm.x, 700.0f);
}

}  // namespace
}  // namespace corvane::people
