// The per-run figures on tiny label maps: users per frame, ids, births and losses across missed
// frames, the floor against an estimated one, and the update times.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "RunTally.h"

namespace corvane::realdepth {

// Found by argument-dependent lookup, so in the events' own namespace.
bool operator==(const UserEvent& a, const UserEvent& b) { return a.frame == b.frame && a.id == b.id; }

namespace {

// Four by two makes the 8 pixels that bound how many ids mapWith can place.
constexpr int kWidth = 4;
constexpr int kHeight = 2;

// A label map holding each id on one pixel (at most 8).
std::vector<uint16_t> mapWith(const std::vector<uint16_t>& ids) {
  // All pixels start at 0, which counts as no user, so mapWith({}) is an empty frame.
  std::vector<uint16_t> map(kWidth * kHeight, 0);
  // Nothing checks the bound here: a ninth id would write past the end of the vector.
  for (size_t i = 0; i < ids.size(); ++i) map[i] = ids[i];
  return map;
}

// The first triple is the plane's normal and the second a point on it, so this floor is level at
// height -1000.
const Plane kLevelFloor{{0, 1, 0}, {0, -1000, 0}};

TEST(RunTally, UsersIdsBirthsAndLossesFromTheLabelMaps) {
  RunTally tally(kWidth, kHeight, std::nullopt);
  // Id 2 covers three pixels but is one user, and it comes before id 1 in the map while the births
  // below are listed by rising id.
  tally.addFrame(0, mapWith({2, 1, 2, 2}).data(), std::nullopt, 1.0);
  tally.addFrame(1, mapWith({1, 2}).data(), std::nullopt, 1.0);
  tally.addFrame(2, mapWith({1}).data(), std::nullopt, 1.0);
  // Frame 3 was missed: frame 4 is compared with frame 2.
  tally.addFrame(4, mapWith({3, 1}).data(), std::nullopt, 1.0);
  // With every pixel 0, both ids of frame 4 are lost in this one frame.
  tally.addFrame(5, mapWith({}).data(), std::nullopt, 1.0);
  // 65535 is the largest value a uint16_t label can hold and must count like any other id.
  tally.addFrame(6, mapWith({2, 65535}).data(), std::nullopt, 1.0);
  const RunSummary s = tally.summary();

  ASSERT_EQ(s.frames.size(), 6u);
  EXPECT_EQ(s.frames[3].index, 4u);
  EXPECT_EQ(s.frames[3].users, 2u);
  EXPECT_EQ(s.frames[4].users, 0u);
  // The six frames hold 2, 2, 1, 2, 0 and 2 users, so 2 occurs four times; the missed frame 3 adds
  // nothing, not even a frame with 0 users.
  const std::map<uint32_t, uint32_t> histogram{{0, 1}, {1, 1}, {2, 4}};
  EXPECT_EQ(s.usersPerFrame, histogram);
  EXPECT_EQ(s.ids, (std::vector<uint16_t>{1, 2, 3, 65535}));
  // An id that comes back is born again.
  const std::vector<UserEvent> births{{0, 1}, {0, 2}, {4, 3}, {6, 2}, {6, 65535}};
  // A loss carries the first frame without the id: id 2 was last seen in frame 1 and is lost in
  // frame 2. Ids still there in the last frame, here 2 and 65535, get no loss when the run ends.
  const std::vector<UserEvent> losses{{2, 2}, {5, 1}, {5, 3}};
  EXPECT_EQ(s.births, births);
  EXPECT_EQ(s.losses, losses);
}

TEST(RunTally, FloorFoundAndItsWorstErrorAgainstTheEstimate) {
  RunTally tally(kWidth, kHeight, kLevelFloor);
  // Two degrees in radians. The normal built from its cosine and sine has length 1 and leans
  // exactly that angle from the upright (0, 1, 0).
  const double tilt = 2.0 * M_PI / 180.0;
  const Plane tilted{{0, std::cos(tilt), std::sin(tilt)}, {0, -1000, 0}};
  // Same normal, 30 mm lower: the worst angle comes from frame 2 and the worst offset from frame
  // 4, so the two maxima must be kept apart.
  const Plane lower{{0, 1, 0}, {0, -1030, 0}};
  tally.addFrame(0, mapWith({}).data(), std::nullopt, 1.0);
  tally.addFrame(1, mapWith({}).data(), kLevelFloor, 1.0);
  tally.addFrame(2, mapWith({}).data(), tilted, 1.0);
  // A frame without a floor after some with one: it must not raise the count, which stays at
  // frames 1, 2 and 4.
  tally.addFrame(3, mapWith({}).data(), std::nullopt, 1.0);
  tally.addFrame(4, mapWith({}).data(), lower, 1.0);
  const RunSummary s = tally.summary();
  EXPECT_EQ(s.firstFloorFrame, 1u);
  EXPECT_EQ(s.framesWithFloor, 3u);
  EXPECT_FALSE(s.frames[0].floor);
  EXPECT_TRUE(s.frames[1].floor);
  ASSERT_TRUE(s.worstFloorNormalErrorDeg);
  EXPECT_NEAR(*s.worstFloorNormalErrorDeg, 2.0, 1e-9);
  ASSERT_TRUE(s.worstFloorOffsetErrorMm);
  EXPECT_NEAR(*s.worstFloorOffsetErrorMm, 30.0, 1e-9);
}

TEST(RunTally, FloorWithoutAnEstimateHasNoError) {
  RunTally tally(kWidth, kHeight, std::nullopt);
  // The run's only frame has index 7, so the first floor frame must be the index passed in, not
  // the position 0 in the list.
  tally.addFrame(7, mapWith({}).data(), kLevelFloor, 1.0);
  const RunSummary s = tally.summary();
  EXPECT_EQ(s.firstFloorFrame, 7u);
  EXPECT_FALSE(s.worstFloorNormalErrorDeg);
  EXPECT_FALSE(s.worstFloorOffsetErrorMm);
}

TEST(RunTally, UpdateTimesMeanNearestRank95AndMax) {
  struct Case {
    std::vector<double> ms;
    double mean, p95, max;
  };
  std::vector<double> oneToTwenty, oneToHundred;
  // Fed from slowest to fastest, so taking the 19th time in frame order would give 2 instead of
  // 19: the rank applies to sorted times.
  for (int i = 20; i >= 1; --i) oneToTwenty.push_back(i);
  for (int i = 1; i <= 100; ++i) oneToHundred.push_back(i);
  // The nearest rank is 0.95 times the number of frames, rounded up: 1 of 1, 19 of 20, 95 of 100.
  // In the last case the 19th of 20 sorted times is still 1, so the single 41 shows only in the
  // maximum and in the mean, (19 + 41) / 20 = 3.
  const Case cases[] = {
      {{4.0}, 4.0, 4.0, 4.0},
      {oneToTwenty, 10.5, 19.0, 20.0},
      {oneToHundred, 50.5, 95.0, 100.0},
      {{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 41}, 3.0, 1.0, 41.0},
  };
  for (const Case& c : cases) {
    RunTally tally(kWidth, kHeight, std::nullopt);
    for (size_t i = 0; i < c.ms.size(); ++i) tally.addFrame(static_cast<uint32_t>(i), mapWith({}).data(), std::nullopt, c.ms[i]);
    const RunSummary s = tally.summary();
    // Reading these optionals without a check needs at least one frame, which each case has.
    EXPECT_DOUBLE_EQ(*s.meanMs, c.mean) << c.ms.size() << " frames";
    EXPECT_DOUBLE_EQ(*s.p95Ms, c.p95) << c.ms.size() << " frames";
    EXPECT_DOUBLE_EQ(*s.maxMs, c.max) << c.ms.size() << " frames";
  }
}

TEST(RunTally, NoFramesNoFigures) {
  // The floor estimate given here must not pass for a floor that was found: without frames the
  // optionals stay empty.
  const RunSummary s = RunTally(kWidth, kHeight, kLevelFloor).summary();
  EXPECT_TRUE(s.frames.empty());
  EXPECT_FALSE(s.firstFloorFrame);
  EXPECT_FALSE(s.meanMs);
  EXPECT_FALSE(s.p95Ms);
  EXPECT_FALSE(s.maxMs);
}

}  // namespace
}  // namespace corvane::realdepth
