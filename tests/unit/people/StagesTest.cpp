// Each stage of the people analysis on small fixtures: plan views drawn cell by cell, and people
// placed on the floor by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "ColumnLabeller.h"
#include "FloorTracker.h"
#include "PersonFinder.h"
#include "PlanViewBuilder.h"
#include "StaticCells.h"
#include "Tuning.h"

namespace corvane::people {
namespace {

// An empty 4 m x 4 m plan view of 50 mm cells.
PlanView emptyView() {
  PlanView v;
  v.shape.cellMm = 50.0f;
  v.shape.minAcrossMm = -2000.0f;
  v.shape.minAlongMm = 0.0f;
  v.shape.columns = 80;
  v.shape.rows = 80;
  v.linkCells = 1;
  const size_t n = static_cast<size_t>(v.shape.cellCount());
  v.areaMm2.assign(n, 0.0f);
  v.pixels.assign(n, 0);
  v.viewPixels = 640 * 480;
  v.topMm.assign(n, 0.0f);
  v.structure.assign(n, 0);
  v.viewEdge.assign(n, 0);
  v.stillCell.assign(n, 0);
  v.furnitureTopMm.assign(n, 0.0f);
  return v;
}

// Fills the cells within radiusMm of a floor point with a dome: topMm at the centre, falling off
// by dropMmPerCell per cell outwards, each cell showing areaMm2.
void dome(PlanView& v, FloorPoint centre, float radiusMm, float topMm, float dropMmPerCell, float areaMm2 = 8000.0f) {
  for (int cell = 0; cell < v.shape.cellCount(); ++cell) {
    const float d = floorDistanceMm(v.shape.centreOf(cell), centre);
    if (d > radiusMm) continue;
    v.areaMm2[size_t(cell)] = areaMm2;
    v.topMm[size_t(cell)] = std::max(v.topMm[size_t(cell)], topMm - dropMmPerCell * d / v.shape.cellMm);
  }
}

// What is left of someone in the plan view without their head: the 3 x 3 cells around a floor
// point, each showing areaMm2 in pixels pixels, topMm high, with viewEdge marks.
void bodyAround(PlanView& v, FloorPoint at, float areaMm2, uint32_t pixels, float topMm, uint8_t viewEdge = 0) {
  const int centre = v.shape.cellAt(at);
  for (int dr = -1; dr <= 1; ++dr) {
    for (int dc = -1; dc <= 1; ++dc) {
      const size_t cell = size_t(centre + dr * v.shape.columns + dc);
      v.areaMm2[cell] = areaMm2;
      v.pixels[cell] = pixels;
      v.topMm[cell] = topMm;
      v.viewEdge[cell] = viewEdge;
    }
  }
}

// A person: a head of 100 mm radius over shoulders 250 mm lower, 250 mm out.
void person(PlanView& v, FloorPoint at, float heightMm) {
  dome(v, at, 250.0f, heightMm - 250.0f, 10.0f);
  dome(v, at, 100.0f, heightMm, 20.0f);
}

// The finder finds the person standing at (-800, 2000) alone with tuned, and the object beside
// them too with relaxed: the rule that tuned holds and relaxed lets go is what tells them apart.
void expectTheObjectFoundOnlyWhenRelaxed(const PlanView& v, const PersonFinderTuning& tuned,
                                         const PersonFinderTuning& relaxed) {
  for (const bool relax : {false, true}) {
    PersonFinder finder{relax ? relaxed : tuned};
    std::vector<PersonCandidate> found;
    finder.find(v, found);
    EXPECT_EQ(found.size(), relax ? 2u : 1u) << (relax ? "relaxed" : "as tuned");
    ASSERT_FALSE(found.empty());
    EXPECT_LT(floorDistanceMm(found[0].placeMm, {-800, 2000}), 60.0f);
  }
}

TEST(PersonFinder, FindsPeopleByTheirHeadsAndNotTablesDoorsOrBoxes) {
  PlanView v = emptyView();
  person(v, {-1000, 2000}, 1750);
  person(v, {-300, 2000}, 1650);  // two adults 700 mm apart
  person(v, {800, 1000}, 1650);
  // A table (flat top wider than a head), a door panel (flat, 2 m high), a box under a metre.
  dome(v, {600, 3000}, 450, 750, 0);
  for (int k = 0; k < 16; ++k) dome(v, {-1800.0f + 50.0f * float(k), 3500}, 30, 2000, 0);
  dome(v, {1500, 2500}, 200, 900, 5);
  PersonFinder finder{PersonFinderTuning{}};
  std::vector<PersonCandidate> found;
  finder.find(v, found);
  ASSERT_EQ(found.size(), 3u);
  std::vector<FloorPoint> expected = {{800, 1000}, {-1000, 2000}, {-300, 2000}};
  for (size_t i = 0; i < found.size(); ++i) {
    EXPECT_LT(floorDistanceMm(found[i].placeMm, expected[i]), 60.0f) << i;
  }
}

// A flat top as high as a head, 400 mm across, with nothing lower around it: the side of a cupboard
// or a box on a shelf seen past someone, whose top is all there is of it.
TEST(PersonFinder, AFlatTopThatIsAllOfItsBodyIsNoOne) {
  PlanView v = emptyView();
  person(v, {-800, 2000}, 1700);
  dome(v, {800, 2500}, 200, 1650, 1.0f);
  PersonFinderTuning tuned;
  tuned.maxHeadWidthMm = 1000.0f;  // 400 mm across: wider than a head too
  PersonFinderTuning relaxed = tuned;
  relaxed.maxHeadShareOfBody = 1.01f;
  expectTheObjectFoundOnlyWhenRelaxed(v, tuned, relaxed);
}

// Someone whose body a cupboard in front hides shows their head and a strip of shoulders behind
// it: the head is 72 % of what shows, and still a head.
TEST(PersonFinder, HeadAndShouldersOverACupboardAreSomeone) {
  PlanView v = emptyView();
  dome(v, {0, 2000}, 100, 1700, 20.0f);
  float head = 0.0f;
  for (float a : v.areaMm2) head += a;
  const float shoulderCellArea = (head / 0.72f - head) / 5.0f;
  for (int k = -2; k <= 2; ++k) {
    const size_t cell = size_t(v.shape.cellAt({50.0f * float(k), 2125}));
    v.areaMm2[cell] = shoulderCellArea;
    v.topMm[cell] = 1400.0f;
  }
  std::vector<PersonCandidate> found;
  PersonFinder{PersonFinderTuning{}}.find(v, found);
  EXPECT_EQ(found.size(), 1u);
  PersonFinderTuning flatter;
  flatter.maxHeadShareOfBody = 0.7f;
  PersonFinder{flatter}.find(v, found);
  EXPECT_TRUE(found.empty());
}

// A cupboard's flat top seen past its front from far away: a band as high as a head, one cell deep
// and 350 mm across the line of sight, over the face below it.
TEST(PersonFinder, ABandWiderThanAHeadAcrossTheLineOfSightIsNoOne) {
  PlanView v = emptyView();
  person(v, {-800, 2000}, 1700);
  dome(v, {800, 3000}, 350, 1300, 0);
  for (int k = -3; k <= 4; ++k) {
    const size_t cell = size_t(v.shape.cellAt({825.0f + 50.0f * float(k), 3025}));
    v.areaMm2[cell] = 15000.0f;
    v.topMm[cell] = k == 0 ? 1705.0f : 1700.0f;
  }
  PersonFinderTuning relaxed;
  relaxed.maxHeadWidthMm = 1000.0f;
  expectTheObjectFoundOnlyWhenRelaxed(v, PersonFinderTuning{}, relaxed);
}

TEST(PersonFinder, LowAndTallHeadsAreFoundAndSmallTopsAsLowOrAsHighAreNot) {
  struct Case {
    const char* what;
    float topMm;
    float headCellAreaMm2;  // of each cell of the head
    bool found;
  };
  const Case cases[] = {
      {"a 1 m child far off, top read low", 980.0f, 3000.0f, true},
      {"a few noisy readings as low", 980.0f, 300.0f, false},
      {"a few noisy readings at an adult's height", 1500.0f, 300.0f, true},
      {"a tall adult's head", 1980.0f, 3000.0f, true},
      {"the top of a cupboard's side as high", 1980.0f, 1000.0f, false},
  };
  for (const Case& c : cases) {
    PlanView v = emptyView();
    dome(v, {25, 2025}, 250, c.topMm - 200.0f, 10.0f);
    // The head: 13 cells within 100 mm, the centre one at the top and counted.
    dome(v, {25, 2025}, 100, c.topMm, 20.0f, c.headCellAreaMm2);
    v.areaMm2[size_t(v.shape.cellAt({25, 2025}))] = 4000.0f;
    PersonFinder finder{PersonFinderTuning{}};
    std::vector<PersonCandidate> found;
    finder.find(v, found);
    EXPECT_EQ(found.size(), c.found ? 1u : 0u) << c.what;
  }
}

TEST(PersonFinder, HeadsCutByTheViewsSideOrTopAreMarkedAndAWallCutByItsTopIsNoOne) {
  PlanView cut = emptyView();
  person(cut, {0, 2000}, 1750);
  for (int cell = 0; cell < cut.shape.cellCount(); ++cell) {
    if (floorDistanceMm(cut.shape.centreOf(cell), {0, 2000}) < 60.0f) cut.viewEdge[size_t(cell)] = PlanView::kSideEdge;
  }
  PersonFinder finder{PersonFinderTuning{}};
  std::vector<PersonCandidate> found;
  finder.find(cut, found);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_TRUE(found[0].cutByViewEdge);
  EXPECT_FALSE(found[0].cutAbove);
  // The same body cut by the top of a steep view: what shows is still a person, cut above.
  for (uint8_t& edge : cut.viewEdge) edge = edge != 0 ? PlanView::kTopEdge : 0;
  finder.find(cut, found);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_TRUE(found[0].cutAbove);
  EXPECT_FALSE(found[0].cutByViewEdge);
  // A wall cut by the top at 1.5 m, running 2 m across the view: wider than any body.
  PlanView wall = emptyView();
  for (int k = 0; k < 40; ++k) dome(wall, {-1000.0f + 50.0f * float(k), 3000}, 30, 1500, 0);
  for (int cell = 0; cell < wall.shape.cellCount(); ++cell) {
    if (wall.topMm[size_t(cell)] > 0.0f) wall.viewEdge[size_t(cell)] = PlanView::kTopEdge;
  }
  finder.find(wall, found);
  EXPECT_TRUE(found.empty());
  // A wall cut just above the lowest cut a body shows, 150 mm deep with the depth noise, its cut
  // top dipping under that in stretches along the edge.
  for (int k = 0; k < 40; ++k) {
    for (const float along : {2950.0f, 3000.0f, 3050.0f}) {
      const size_t cell = size_t(wall.shape.cellAt({-1000.0f + 50.0f * float(k), along}));
      wall.areaMm2[cell] = 8000.0f;
      wall.topMm[cell] = k % 8 < 5 ? 720.0f : 680.0f;
      wall.viewEdge[cell] = PlanView::kTopEdge;
    }
  }
  finder.find(wall, found);
  EXPECT_TRUE(found.empty());
  // The same body cut by the top where the view reaches higher than a head seen whole: the cut
  // cells are structure (a far wall's last readings), and no head.
  for (size_t cell = 0; cell < cut.structure.size(); ++cell) {
    if (cut.viewEdge[cell] != 0) cut.structure[cell] = PlanView::kCutTall;
  }
  finder.find(cut, found);
  EXPECT_TRUE(found.empty());
}

TEST(PersonFinder, ALampWithoutABodyIsNoOne) {
  PlanView lamp = emptyView();
  dome(lamp, {0, 2000}, 100, 1900, 20, 2000.0f);
  PersonFinder finder{PersonFinderTuning{}};
  std::vector<PersonCandidate> found;
  finder.find(lamp, found);
  EXPECT_TRUE(found.empty());
}

TEST(PersonFinder, AHigherReadingFarBehindAHeadDoesNotHideItButOneBesideItDoes) {
  struct Case {
    const char* what;
    FloorPoint higher;  // one cell 150 mm over the head, of a few noisy readings
    bool headFound;
  };
  // The sensor's foot is at (0, 0): along is nearly the line of sight to the head, whose top is
  // the cell centred at (25, 3025).
  const Case cases[] = {
      {"200 mm behind on the line of sight", {25, 3225}, true},
      {"200 mm beside", {225, 3025}, false},
      {"100 mm behind, the head's own top", {25, 3125}, false},
  };
  for (const Case& c : cases) {
    PlanView v = emptyView();
    person(v, {25, 3025}, 1750);
    const size_t cell = size_t(v.shape.cellAt(c.higher));
    v.topMm[cell] = 1900.0f;
    v.areaMm2[cell] = 3500.0f;
    PersonFinder finder{PersonFinderTuning{}};
    std::vector<PersonCandidate> found;
    finder.find(v, found);
    const bool headFound = std::any_of(found.begin(), found.end(), [](const PersonCandidate& p) {
      return floorDistanceMm(p.placeMm, {25, 3025}) < 60.0f;
    });
    EXPECT_EQ(headFound, c.headFound) << c.what;
  }
}

TEST(PersonFinder, AHeadOverLittleBodyIsMarkedPartlyHidden) {
  PlanView whole = emptyView();
  person(whole, {0, 2000}, 1750);
  // Only a head shows, 12 cells of 3000 mm^2: someone coming out from behind another.
  PlanView head = emptyView();
  dome(head, {0, 2000}, 100, 1750, 20, 3000.0f);
  PersonFinder finder{PersonFinderTuning{}};
  std::vector<PersonCandidate> found;
  finder.find(whole, found);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_FALSE(found[0].partlyHidden);
  finder.find(head, found);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_TRUE(found[0].partlyHidden);
  EXPECT_NEAR(found[0].bodyAreaMm2, 36000.0f, 1.0f);
}

// Someone walking past a cabinet hides all of its top but a strip, whose noisy highest cell has
// just risen and is not learnt as still again yet, while the cells around it are.
TEST(PersonFinder, ATopOnStillFurnitureIsNoHead) {
  PlanView v = emptyView();
  person(v, {-800, 2000}, 1700);
  const FloorPoint cabinet{825, 2025};  // a cell's centre: the top is that one cell's
  person(v, cabinet, 1050);
  const int peak = v.shape.cellAt(cabinet);
  for (int cell = 0; cell < v.shape.cellCount(); ++cell) {
    if (cell != peak && floorDistanceMm(v.shape.centreOf(cell), cabinet) < 300.0f) v.stillCell[size_t(cell)] = 1;
  }
  PersonFinderTuning relaxed;
  relaxed.maxStillHeadShare = 1.01f;
  expectTheObjectFoundOnlyWhenRelaxed(v, PersonFinderTuning{}, relaxed);
}

TEST(PersonFinder, AWallBehindAPersonDoesNotHideTheirHead) {
  PlanView v = emptyView();
  person(v, {0, 2000}, 1750);
  for (int k = -10; k <= 10; ++k) {
    const int cell = v.shape.cellAt({50.0f * float(k), 2275});
    v.areaMm2[size_t(cell)] = 50000.0f;
    v.topMm[size_t(cell)] = 2550.0f;
    v.structure[size_t(cell)] = 1;
  }
  PersonFinder finder{PersonFinderTuning{}};
  std::vector<PersonCandidate> found;
  finder.find(v, found);
  EXPECT_EQ(found.size(), 1u);
}

// Runs a tracker over frames of candidates, 1/fps apart.
struct TrackerRun {
  explicit TrackerRun(int fps = 30) : frameUs(1000000 / fps) {}
  std::vector<PlacedTrack> step(const std::vector<FloorPoint>& heads) {
    std::vector<PersonCandidate> candidates;
    for (const FloorPoint& p : heads) candidates.push_back(head(p));
    return stepWith(candidates);
  }
  // A head of an adult seen whole at p.
  PersonCandidate head(FloorPoint p, float topMm = 1750.0f, float headAreaMm2 = 60000.0f) const {
    PersonCandidate c;
    c.placeMm = p;
    c.headCell = view.shape.cellAt(p);
    c.topMm = topMm;
    c.headAreaMm2 = headAreaMm2;
    c.headWidthMm = 180.0f;
    return c;
  }
  std::vector<PlacedTrack> stepWith(const std::vector<PersonCandidate>& candidates) {
    std::vector<PlacedTrack> placed;
    tracker.update(candidates, view, nowUs, placed);
    nowUs += frameUs;
    return placed;
  }
  std::vector<PlacedTrack> hold(double seconds, const std::vector<FloorPoint>& heads) {
    std::vector<PlacedTrack> placed;
    for (int64_t end = nowUs + int64_t(seconds * 1e6); nowUs < end;) placed = step(heads);
    return placed;
  }
  PlanView view = emptyView();
  FloorTracker tracker{TrackerTuning{}};
  int64_t frameUs;
  int64_t nowUs = 0;
};

std::vector<uint16_t> idsOf(const std::vector<PlacedTrack>& placed) {
  std::vector<uint16_t> ids;
  for (const PlacedTrack& p : placed) ids.push_back(p.id);
  return ids;
}

class TrackerAtRate : public ::testing::TestWithParam<int> {};

TEST_P(TrackerAtRate, ANewcomerIsConfirmedAndAHiddenUserKeepsTheirIdForTwoSeconds) {
  TrackerRun run(GetParam());
  EXPECT_TRUE(run.step({{0, 2000}}).empty());
  EXPECT_EQ(idsOf(run.hold(0.1, {{0, 2000}})), (std::vector<uint16_t>{1}));
  // Hidden for 1.5 s (nothing in the plan view there), then found a step away: the same id.
  EXPECT_TRUE(run.hold(1.5, {}).empty());
  EXPECT_EQ(idsOf(run.hold(0.1, {{200, 2000}})), (std::vector<uint16_t>{1}));
  // Hidden for more than two seconds: forgotten, and id 1 goes to whoever comes next.
  run.hold(2.2, {});
  EXPECT_EQ(idsOf(run.hold(0.1, {{-1500, 1000}})), (std::vector<uint16_t>{1}));
}

INSTANTIATE_TEST_SUITE_P(FramesPerSecond, TrackerAtRate, ::testing::Values(15, 30));

TEST(FloorTracker, AUserWithoutAHeadIsFollowedOnWhatTheViewShowsOfThemAndNotOnSpecks) {
  struct Case {
    const char* what;
    float areaMm2;  // of each of the 9 cells around the place
    uint32_t pixels;
    bool followed;
  };
  const Case cases[] = {
      {"a body far off: much area in few pixels", 3000.0f, 5, true},
      {"a shoulder going out near the sensor: little area in many pixels", 150.0f, 20, true},
      {"specks of noise", 150.0f, 2, false},
  };
  for (const Case& c : cases) {
    TrackerRun run;
    run.hold(0.2, {{0, 2000}});
    bodyAround(run.view, {0, 2000}, c.areaMm2, c.pixels, 900.0f);
    EXPECT_EQ(idsOf(run.hold(0.3, {})), c.followed ? std::vector<uint16_t>{1} : std::vector<uint16_t>{}) << c.what;
  }
}

TEST(FloorTracker, AUserWithoutAHeadIsFollowedOnLongOnlyWhileWhatStandsThereIsAsTallAsAPerson) {
  struct Case {
    const char* what;
    float topMm;
    bool followedAt3s;
    uint8_t viewEdge = 0;
  };
  const Case cases[] = {
      {"someone pressed against a wall, their head hidden by its cut top", 1600.0f, true},
      {"a chair left behind", 800.0f, false},
      {"someone walking on under the top edge of a steep view, seen up to 0.6 m", 600.0f, true, PlanView::kTopEdge},
  };
  for (const Case& c : cases) {
    TrackerRun run;
    run.hold(0.2, {{0, 2000}});
    bodyAround(run.view, {0, 2000}, 8000.0f, 100, c.topMm, c.viewEdge);
    EXPECT_EQ(idsOf(run.hold(1.0, {})), std::vector<uint16_t>{1}) << c.what;
    EXPECT_EQ(idsOf(run.hold(2.0, {})), c.followedAt3s ? std::vector<uint16_t>{1} : std::vector<uint16_t>{}) << c.what;
    // Not for ever: whatever it is, it holds the id for 20 s at most.
    EXPECT_TRUE(run.hold(18.0, {}).empty()) << c.what;
  }
}

// A child goes out at the side of the view just as someone walks past where they were: what is
// left near their place is the walker's front, not them.
TEST(FloorTracker, AUserWithoutAHeadIsNotFollowedOnSomeoneFoundBesideThem) {
  for (const float otherAcrossMm : {350.0f, 1000.0f}) {
    TrackerRun run;
    run.hold(0.2, {{0, 2000}, {otherAcrossMm, 2000}});
    bodyAround(run.view, {175, 2000}, 8000.0f, 100, 1500.0f);
    const std::vector<PlacedTrack> placed = run.hold(0.1, {{otherAcrossMm, 2000}});
    const std::vector<uint16_t> expected = otherAcrossMm < 500.0f ? std::vector<uint16_t>{2} : std::vector<uint16_t>{1, 2};
    EXPECT_EQ(idsOf(placed), expected) << otherAcrossMm;
  }
}

TEST(FloorTracker, SomeoneWhoWentOutAtTheSideIsNotGivenToANewcomerComingInAlongIt) {
  TrackerRun run;
  run.hold(0.2, {{1500, 2000}});
  // Their head is gone; what is left of them touches the side edge of the view in one cell.
  const int centre = run.view.shape.cellAt({1500, 2000});
  for (int dc = -1; dc <= 1; ++dc) {
    run.view.areaMm2[size_t(centre + dc)] = dc == 0 ? 9000.0f : 4000.0f;
    run.view.pixels[size_t(centre + dc)] = 100;
    run.view.topMm[size_t(centre + dc)] = 1200.0f;
  }
  run.view.viewEdge[size_t(centre + 1)] = PlanView::kSideEdge;
  EXPECT_EQ(idsOf(run.step({})), std::vector<uint16_t>{1});
  // Then they are gone; 0.4 s later someone comes in 1.1 m further along the edge.
  run.view = emptyView();
  run.hold(0.4, {});
  EXPECT_EQ(idsOf(run.hold(0.2, {{1500, 3100}})), std::vector<uint16_t>{2});
}

TEST(FloorTracker, AHeadOverLittleBodyFindsAHiddenUserAgainOrIsSomeoneNewAwayFromThem) {
  TrackerRun run;
  const auto partlyHidden = [&](FloorPoint p, float headAreaMm2 = 60000.0f) {
    PersonCandidate c = run.head(p, 1750.0f, headAreaMm2);
    c.partlyHidden = true;
    return c;
  };
  // Someone whose body the user in front hides, seen first as a whole head over little body, is a
  // newcomer, and a user once found with their body; a small top over little body (a cupboard's
  // corner in the noise) starts no one, nor does it confirm a newcomer found once with a body.
  {
    TrackerRun beside;
    beside.hold(0.1, {{0, 2000}});
    EXPECT_EQ(idsOf(beside.stepWith({beside.head({0, 2000}), partlyHidden({700, 3000})})), std::vector<uint16_t>{1});
    EXPECT_EQ(idsOf(beside.stepWith({beside.head({0, 2000}), beside.head({700, 3000})})), (std::vector<uint16_t>{1, 2}));
    for (int f = 0; f < 6; ++f) {
      EXPECT_EQ(idsOf(beside.stepWith({beside.head({0, 2000}), beside.head({700, 3000}), partlyHidden({-2000, 4500}, 8000.0f)})),
                (std::vector<uint16_t>{1, 2})) << f;
    }
    beside.stepWith({beside.head({0, 2000}), beside.head({700, 3000}), beside.head({-2000, 4500}, 1750.0f, 8000.0f)});
    EXPECT_EQ(idsOf(beside.stepWith({beside.head({0, 2000}), beside.head({700, 3000}), partlyHidden({-2000, 4500}, 8000.0f)})),
              (std::vector<uint16_t>{1, 2}));
  }
  // A user walks behind someone and is hidden; their head shows again over little body, near
  // where they are expected: they are back, and no one new.
  run.hold(0.2, {{0, 2000}, {0, 3000}});
  run.hold(0.5, {{0, 2000}});
  const std::vector<PlacedTrack> again = run.stepWith({run.head({0, 2000}), partlyHidden({100, 3000})});
  ASSERT_EQ(idsOf(again), (std::vector<uint16_t>{1, 2}));
  EXPECT_LT(floorDistanceMm(again[1].placeMm, {100, 3000}), 1.0f);
  EXPECT_EQ(idsOf(run.hold(0.2, {{0, 2000}, {100, 3000}})), (std::vector<uint16_t>{1, 2}));
}

TEST(FloorTracker, ASecondMaximumOrAStreakOfSomeoneInViewDoesNotBringBackSomeoneHidden) {
  TrackerRun run;
  run.hold(0.2, {{0, 2000}, {-800, 2000}});
  // The user at (-800, 2000) is hidden; the other one shows a second maximum 200 mm from their
  // head, within reach of where the hidden one is expected.
  run.hold(0.2, {{0, 2000}});
  EXPECT_EQ(idsOf(run.hold(0.3, {{0, 2000}, {-200, 2000}})), (std::vector<uint16_t>{1}));
  // A child hidden 1.3 m behind someone; the flying readings behind that someone show a small
  // head within reach of where the child is expected, and bring them back no more than the
  // child's own head, beside them, would fail to.
  TrackerRun behind;
  behind.hold(0.2, {{0, 3000}, {-100, 4300}});
  behind.hold(0.2, {{0, 3000}});
  const PersonCandidate user = behind.head({0, 3000});
  const PersonCandidate streak = behind.head({-30, 3350}, 1400.0f, 6000.0f);
  std::vector<PlacedTrack> placed;
  for (int f = 0; f < 5; ++f) placed = behind.stepWith({user, streak});
  EXPECT_EQ(idsOf(placed), (std::vector<uint16_t>{1}));
  EXPECT_EQ(idsOf(behind.hold(0.1, {{0, 3000}, {-400, 4300}})), (std::vector<uint16_t>{1, 2}));
}

// What shows of someone hidden behind another is kept from the one in front's column: the hidden
// user is given out, unclaimed, where they are expected, unless that is where someone in view is.
TEST(FloorTracker, AHiddenUserIsUnclaimedWhereExpectedUnlessSomeoneInViewIsThere) {
  TrackerRun run;
  run.hold(0.2, {{0, 2000}, {0, 2600}});
  run.step({{0, 2000}});
  const auto unclaimedNear = [&](FloorPoint p) {
    return std::count_if(run.tracker.unclaimed().begin(), run.tracker.unclaimed().end(), [&](const PlacedTrack& u) {
      return u.id == 0 && floorDistanceMm(u.placeMm, p) < 50.0f && u.seedCell == run.view.shape.cellAt(u.placeMm);
    });
  };
  EXPECT_EQ(unclaimedNear({0, 2600}), 1);
  // The one in view walks up to where the hidden one is expected.
  std::vector<PlacedTrack> placed;
  for (float along = 2050.0f; along <= 2400.0f; along += 50.0f) placed = run.step({{0, along}});
  EXPECT_EQ(idsOf(placed), std::vector<uint16_t>{1});
  EXPECT_EQ(unclaimedNear({0, 2600}), 0);
}

TEST(FloorTracker, TwoWalkersWhoCrossKeepTheirIds) {
  TrackerRun run;
  run.hold(0.1, {{-1000, 2000}, {1000, 2400}});
  for (int f = 0; f <= 60; ++f) {
    const float x = -1000.0f + 2000.0f * float(f) / 60.0f;
    const std::vector<PlacedTrack> placed = run.step({{x, 2000}, {-x, 2400}});
    ASSERT_EQ(placed.size(), 2u);
    EXPECT_LT(floorDistanceMm(placed[0].placeMm, {x, 2000}), 100.0f) << f;
    EXPECT_LT(floorDistanceMm(placed[1].placeMm, {-x, 2400}), 100.0f) << f;
  }
}

// A user going out at the side: their head cut by the edge holds them where the view shows them, and
// they are not moved onto the corner of a cupboard beside them, nor onto the small head of flying
// readings behind them; a whole head there is someone they may walk on to.
TEST(FloorTracker, AUserIsNotMovedOntoACupboardBesideTheirCutHeadNorOntoTheirStreak) {
  struct Case {
    const char* what;
    bool cutHeadFound;
    FloorPoint other;
    float otherHeadAreaMm2;
    bool moved;
  };
  const Case cases[] = {
      {"a cupboard's corner beside the cut head", true, {2100, 2300}, 60000.0f, false},
      {"a small head in the streak behind", false, {1950, 2500}, 5000.0f, false},
      {"a whole head behind", false, {1950, 2500}, 60000.0f, true},
  };
  for (const Case& c : cases) {
    TrackerRun run;
    run.hold(0.2, {{1800, 2000}});
    bodyAround(run.view, {1800, 2000}, 8000.0f, 100, 1500.0f);
    PersonCandidate cutHead = run.head({1820, 2000});
    cutHead.cutByViewEdge = true;
    std::vector<PersonCandidate> found = {run.head(c.other, 1750.0f, c.otherHeadAreaMm2)};
    if (c.cutHeadFound) found.push_back(cutHead);
    const std::vector<PlacedTrack> placed = run.stepWith(found);
    ASSERT_FALSE(placed.empty()) << c.what;
    EXPECT_EQ(placed[0].id, 1) << c.what;
    EXPECT_EQ(floorDistanceMm(placed[0].placeMm, c.other) < 50.0f, c.moved) << c.what;
  }
}

TEST(FloorTracker, AHeadCutByTheSideOfTheViewIsNewOnlyWhenItComesInAtAWalk) {
  TrackerRun still;
  TrackerRun jumpy;
  TrackerRun flickering;
  TrackerRun walker;
  bool walkerBorn = false;
  for (int f = 0; f < 10; ++f) {
    const auto cut = [](TrackerRun& run, FloorPoint p, bool cutAtTop = true) {
      PersonCandidate c;
      c.placeMm = p;
      c.headCell = run.view.shape.cellAt(p);
      c.cutByViewEdge = cutAtTop;
      c.headAtSideEdge = true;
      std::vector<PlacedTrack> out;
      run.tracker.update({c}, run.view, run.nowUs, out);
      run.nowUs += run.frameUs;
      return out;
    };
    EXPECT_TRUE(cut(still, {1800, 2000}).empty()) << f;
    EXPECT_TRUE(cut(jumpy, {1800, 2000.0f + (f % 2 == 0 ? 0.0f : 300.0f)}).empty()) << f;
    // The end of a shelf whose top the noise shows cut in some frames and not in others, still
    // touching the side there: it never shows whole.
    EXPECT_TRUE(cut(flickering, {1800, 2000}, f % 2 == 0).empty()) << f;
    walkerBorn = walkerBorn || idsOf(cut(walker, {1800.0f - 40.0f * float(f), 2000})) == std::vector<uint16_t>{1};
  }
  EXPECT_TRUE(walkerBorn);
}

// A newcomer seen, then missed in some frames, then seen again where they were: whether they are a
// user in that frame.
TEST(FloorTracker, ANewcomerMissedInOneFrameAt30PerSecondIsKept) {
  struct Case {
    int fps;
    int missedFrames;
    bool user;
  };
  for (const Case& c : {Case{30, 0, true}, Case{30, 1, true}, Case{30, 2, false}, Case{15, 1, false}}) {
    TrackerRun run(c.fps);
    run.step({{500, 7800}});
    for (int f = 0; f < c.missedFrames; ++f) EXPECT_TRUE(run.step({}).empty());
    EXPECT_EQ(run.step({{500, 7800}}).size(), c.user ? 1u : 0u) << c.fps << " fps, " << c.missedFrames << " missed";
  }
}

TEST(FloorTracker, ASecondMaximumOfOnePersonIsNoNewcomer) {
  TrackerRun run;
  run.hold(0.1, {{0, 2000}});
  EXPECT_EQ(idsOf(run.hold(0.5, {{0, 2000}, {180, 2050}})), (std::vector<uint16_t>{1}));
}

// A far head shows a second maximum a depth step nearer; a user beside whose own head is not
// found this frame is not moved onto it.
TEST(FloorTracker, NoOneIsMovedOntoASecondMaximumOfSomeoneElsesHead) {
  TrackerRun run;
  run.hold(0.2, {{0, 6900}, {600, 6500}});
  const std::vector<PlacedTrack> placed = run.stepWith({run.head({0, 6900}), run.head({0, 6760})});
  for (const PlacedTrack& p : placed) EXPECT_GT(floorDistanceMm(p.placeMm, {0, 6760}), 100.0f) << p.id;
  EXPECT_EQ(idsOf(placed), std::vector<uint16_t>{1});
}

TEST(FloorTracker, AnArmOrAStreakOfAUserIsNoNewcomerButSomeoneBesideOrBehindIs) {
  struct Case {
    const char* what;
    FloorPoint place;
    float topMm;
    float headAreaMm2;
    bool newcomer;
    bool cutAbove = false;
    FloorPoint user = {0, 2000};
    float headWidthMm = 180.0f;
  };
  // The user stands at (0, 2000) unless a case says, 1.75 m tall; the sensor's foot is at (0, 0).
  const Case cases[] = {
      {"an arm swung out behind, low", {0, 2450}, 1000.0f, 50000.0f, false},
      {"a streak of flying readings behind, small", {100, 2500}, 1300.0f, 5000.0f, false},
      {"as small, 1.2 m behind: someone the user hides in part", {100, 3200}, 1300.0f, 5000.0f, true},
      {"someone whole behind", {100, 3200}, 1300.0f, 60000.0f, true},
      {"someone as tall beside", {450, 2000}, 1700.0f, 60000.0f, true},
      {"a child well apart", {0, 2700}, 1000.0f, 30000.0f, true},
      {"the far side of a body cut by a steep view's top", {50, 2450}, 1500.0f, 20000.0f, false, true},
      {"someone cut by a steep view's top beside", {500, 2000}, 1500.0f, 20000.0f, true, true},
      {"someone 300 mm in front", {0, 1700}, 1750.0f, 60000.0f, true},
      {"a second maximum of a head 6.9 m away, two depth steps nearer", {0, 6600}, 1750.0f, 60000.0f, false, false,
       {0, 6900}},
      {"someone beside a user 6.9 m away", {400, 6900}, 1750.0f, 60000.0f, true, false, {0, 6900}},
      {"one cell across, 600 mm behind: a body's outline streaking", {0, 6100}, 1700.0f, 20000.0f, false, false,
       {0, 5500}, 0.0f},
      {"someone 600 mm behind", {0, 6100}, 1700.0f, 20000.0f, true, false, {0, 5500}},
  };
  for (const Case& c : cases) {
    TrackerRun run;
    const PersonCandidate user = run.head(c.user);
    run.stepWith({user});
    run.stepWith({user});
    std::vector<PlacedTrack> placed;
    PersonCandidate other = run.head(c.place, c.topMm, c.headAreaMm2);
    other.headWidthMm = c.headWidthMm;
    other.cutAbove = c.cutAbove;
    for (int f = 0; f < 6; ++f) placed = run.stepWith({user, other});
    EXPECT_EQ(placed.size(), c.newcomer ? 2u : 1u) << c.what;
  }
}

// Something seen once as a head two cells across, then as one cell across: the outline of a body
// streaking onto what is behind it, which shows a head one cell across in most frames.
TEST(FloorTracker, AHeadOneCellAcrossConfirmsNoNewcomer) {
  TrackerRun run;
  PersonCandidate wide = run.head({0, 3000}, 1200.0f, 20000.0f);
  wide.headWidthMm = 50.0f;
  PersonCandidate narrow = wide;
  narrow.headWidthMm = 0.0f;
  EXPECT_TRUE(run.stepWith({wide}).empty());
  for (int f = 0; f < 5; ++f) EXPECT_TRUE(run.stepWith({narrow}).empty()) << f;
  run.stepWith({wide});
  EXPECT_EQ(idsOf(run.stepWith({wide})), std::vector<uint16_t>{1});
}

// A camera of width x height pixels.
CameraModel cameraOf(int width, int height) {
  CameraModel camera;
  camera.width = width;
  camera.height = height;
  return camera;
}

struct Labelled {
  std::vector<uint16_t> labels;
  std::vector<TrackedUser> users;
};

// The labeller over a map of cells.size() pixels, width wide, whose pixels lie in cells, each
// depthMm away, with the floor 2 m below the sensor.
Labelled labelMap(const PlanView& v, const std::vector<PlacedTrack>& placed, const std::vector<int32_t>& cells, int width,
                  uint16_t depthMm, const LabellerTuning& tuning) {
  const Projection projection(cameraOf(width, int(cells.size()) / width));
  const std::vector<uint16_t> depth(cells.size(), depthMm);
  ColumnLabeller labeller(projection, tuning);
  Labelled out{std::vector<uint16_t>(cells.size(), 99), {}};
  labeller.label(v, placed, {}, cells.data(), depth.data(), Plane{{0, 1, 0}, {0, -2000, 0}}, out.labels.data(), out.users);
  return out;
}

// Lone pixels in a tiny map, each a case of its own: none is dropped as a stray.
LabellerTuning withoutStrays() {
  LabellerTuning tuning;
  tuning.minSameNeighbours = 0.0f;
  return tuning;
}

TEST(ColumnLabeller, PixelsTakeTheUserOfTheirColumnAndTwoWhoTouchPartHalfway) {
  PlanView v = emptyView();
  person(v, {-200, 2000}, 1750);
  person(v, {200, 2000}, 1700);
  const std::vector<PlacedTrack> placed = {{1, {-200, 2000}, v.shape.cellAt({-200, 2000})},
                                           {2, {200, 2000}, v.shape.cellAt({200, 2000})}};
  // Five pixels: in the first person's column, the second's, near the middle on each side, and
  // one with no cell.
  const std::vector<int32_t> cells = {v.shape.cellAt({-350, 2000}), v.shape.cellAt({350, 2000}),
                                      v.shape.cellAt({-60, 2000}), v.shape.cellAt({60, 2000}), -1};
  const auto [labels, users] = labelMap(v, placed, cells, 5, 3000, withoutStrays());
  EXPECT_EQ(labels, (std::vector<uint16_t>{1, 2, 1, 2, 0}));
  ASSERT_EQ(users.size(), 2u);
  EXPECT_EQ(users[0].pixelCount, 2);
  EXPECT_EQ(users[1].pixelCount, 2);
  // Each user's centre of mass is the mean of their pixels in the real world.
  const Projection projection(cameraOf(5, 1));
  for (const auto& [user, first, second] : {std::tuple{0, 0, 2}, std::tuple{1, 1, 3}}) {
    const Vec3 a = projection.toWorld(first, 0, 3000.0f);
    const Vec3 b = projection.toWorld(second, 0, 3000.0f);
    EXPECT_NEAR(users[size_t(user)].centreOfMassMm.x, (a.x + b.x) / 2.0f, 0.01f) << user;
    EXPECT_NEAR(users[size_t(user)].centreOfMassMm.y, (a.y + b.y) / 2.0f, 0.01f) << user;
    EXPECT_NEAR(users[size_t(user)].centreOfMassMm.z, 3000.0f, 0.01f) << user;
  }
}

TEST(ColumnLabeller, AUserLongWithoutAHeadIsKeptOnEnoughAreaOrEnoughOfTheViewAndNotOnSpecks) {
  struct Case {
    const char* what;
    int pixels;            // in a block, one row of a 20 x 10 map
    float minUserAreaMm2;  // the other part of the rule, out of the way or not
    bool kept;
  };
  const Case cases[] = {
      {"a sliver that shows 6 % of the view", 12, 1e9f, true},
      {"specks that show 3 % of the view", 6, 1e9f, false},
      {"the same specks on much area", 6, 0.0f, true},
  };
  PlanView v = emptyView();
  person(v, {0, 2000}, 1750);
  const int32_t body = v.shape.cellAt({0, 2000});
  // Followed without a head for a second.
  const std::vector<PlacedTrack> placed = {{1, {0, 2000}, body, 1.0f}};
  for (const Case& c : cases) {
    std::vector<int32_t> cells(200, -1);
    std::fill(cells.begin() + 100, cells.begin() + 100 + c.pixels, body);
    LabellerTuning tuning = withoutStrays();
    tuning.minUserAreaMm2 = c.minUserAreaMm2;
    tuning.minUserViewShare = 0.05f;
    const auto [labels, users] = labelMap(v, placed, cells, 20, 600, tuning);
    EXPECT_EQ(users.size(), c.kept ? 1u : 0u) << c.what;
    EXPECT_EQ(labels[100], c.kept ? 1 : 0) << c.what;
  }
}

TEST(ColumnLabeller, AnAdultBesideAChildKeepsTheSideOfTheirBodyNearerToTheChild) {
  PlanView v = emptyView();
  person(v, {200, 2000}, 1700);
  person(v, {-200, 2000}, 1000);
  const std::vector<PlacedTrack> placed = {{1, {200, 2000}, v.shape.cellAt({200, 2000}), 0.0f, 1700.0f},
                                           {2, {-200, 2000}, v.shape.cellAt({-200, 2000}), 0.0f, 1000.0f}};
  // Pixels 20 mm on the child's side of halfway (the adult's arm) and next to the child's head.
  const std::vector<int32_t> cells = {v.shape.cellAt({-20, 2000}), v.shape.cellAt({-160, 2000})};
  EXPECT_EQ(labelMap(v, placed, cells, 2, 3000, withoutStrays()).labels, (std::vector<uint16_t>{1, 2}));
}

TEST(ColumnLabeller, WhatShowsOfSomeoneBehindIsNotTheOneInFront) {
  // One in front at (0, 2000); one behind at (0, 2450), of whom only a cell 200 mm beside their
  // place shows, cut off from the seed of their column by where they are hidden, and linked to
  // the front one's back by a row of cells.
  PlanView v = emptyView();
  person(v, {0, 2000}, 1500);
  const int32_t strip = v.shape.cellAt({-225, 2425});
  v.areaMm2[size_t(strip)] = 8000.0f;
  v.topMm[size_t(strip)] = 1600.0f;
  for (int k = 1; k <= 4; ++k) {
    const size_t cell = size_t(v.shape.cellAt({-45.0f * float(k), 2250.0f + 35.0f * float(k)}));
    v.areaMm2[cell] = 8000.0f;
    v.topMm[cell] = 1000.0f;
  }
  const int32_t behindSeed = v.shape.cellAt({0, 2475});
  v.areaMm2[size_t(behindSeed)] = 8000.0f;
  v.topMm[size_t(behindSeed)] = 1750.0f;
  const std::vector<PlacedTrack> placed = {{1, {0, 2000}, v.shape.cellAt({0, 2000})}, {2, {0, 2475}, behindSeed}};
  const std::vector<int32_t> cells = {v.shape.cellAt({0, 2000}), strip};
  LabellerTuning tuning = withoutStrays();
  const std::vector<uint16_t> labels = labelMap(v, placed, cells, 2, 3000, tuning).labels;
  EXPECT_EQ(labels[0], 1);
  EXPECT_NE(labels[1], 1);
  // Without the rule the front one's column takes it.
  tuning.nearerMm = 1e9f;
  EXPECT_EQ(labelMap(v, placed, cells, 2, 3000, tuning).labels[1], 1);
}

TEST(ColumnLabeller, AStrayPixelOfAUserIsDroppedAndTheirBodyKept) {
  PlanView v = emptyView();
  person(v, {0, 2000}, 1750);
  const std::vector<PlacedTrack> placed = {{1, {0, 2000}, v.shape.cellAt({0, 2000})}};
  // A 6 x 4 map: a 3 x 3 block of the person's column on the left, one lone pixel of it at the
  // right (a reading of someone behind, seen through a gap), the rest without a cell.
  const int32_t body = v.shape.cellAt({0, 2000});
  std::vector<int32_t> cells(24, -1);
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) cells[size_t(row * 6 + column)] = body;
  }
  cells[size_t(3 * 6 + 5)] = body;
  const auto [labels, users] = labelMap(v, placed, cells, 6, 3000, LabellerTuning{});
  EXPECT_EQ(labels[size_t(3 * 6 + 5)], 0);
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) EXPECT_EQ(labels[size_t(row * 6 + column)], 1) << row << "," << column;
  }
  ASSERT_EQ(users.size(), 1u);
  EXPECT_EQ(users[0].pixelCount, 9);
}

TEST(StaticCells, StillFurnitureIsLearntButNotWhereSomeoneStands) {
  PlanView v = emptyView();
  dome(v, {1000, 2000}, 300, 800, 0);  // a chair
  person(v, {-1000, 2000}, 1750);      // someone standing still all along
  StaticCells cells{StaticCellsTuning{}};
  const std::vector<PlacedTrack> people = {{1, {-1000, 2000}, v.shape.cellAt({-1000, 2000})}};
  for (int64_t t = 0; t <= 2500000; t += 33333) cells.update(v, people, t);
  EXPECT_EQ(v.stillCell[size_t(v.shape.cellAt({1000, 2000}))], 1);
  EXPECT_EQ(v.stillCell[size_t(v.shape.cellAt({-1000, 2000}))], 0);
  // The chair is pushed: its new place is not still.
  v.topMm[size_t(v.shape.cellAt({1000, 2400}))] = 800.0f;
  v.areaMm2[size_t(v.shape.cellAt({1000, 2400}))] = 8000.0f;
  cells.update(v, people, 2533333);
  EXPECT_EQ(v.stillCell[size_t(v.shape.cellAt({1000, 2400}))], 0);
}

TEST(Tuning, ValuesAreSetByNameAndBadNamesOrValuesAreRefused) {
  AnalysisTuning tuning;
  EXPECT_EQ(setTuningValue(tuning, "tracker.keepHiddenS", 1.5), std::nullopt);
  EXPECT_FLOAT_EQ(tuning.tracker.keepHiddenS, 1.5f);
  EXPECT_NE(setTuningValue(tuning, "tracker.nothing", 1.0), std::nullopt);
  EXPECT_NE(setTuningValue(tuning, "planView.cellMm", -5.0), std::nullopt);
  bool listed = false;
  for (const std::string& line : describeTuning(tuning)) listed = listed || line == "tracker.keepHiddenS=1.5";
  EXPECT_TRUE(listed);
}

}  // namespace
}  // namespace corvane::people
