// The memory figures the soak's verdict rests on.
#include <gtest/gtest.h>

#include "MemoryTrend.h"

namespace corvane::test {
namespace {

// Each row pairs a run with the figures it must give. In the steady leak the warmed sample is the
// 2000 at 60 s, so growth is 3536 - 2000 = 1536 KiB over three minutes, a slope of 512; the climb
// from 1000 before it must not show.
TEST(MemoryTrend, LeavesTheWarmUpOutOfGrowthAndSlope) {
  struct Case {
    const char* name;
    std::vector<RssSample> samples;
    double warmUpSeconds;
    long growthKib, maxKib, warmedKib;
    double slopeKibPerMin;
    std::size_t after;
  };
  const Case cases[] = {
      {"flat after a warm-up climb", {{0, 1000}, {30, 5000}, {60, 9000}, {120, 9000}, {180, 9000}}, 60, 0, 9000, 9000, 0.0, 3},
      {"steady leak of 512 KiB a minute", {{0, 1000}, {60, 2000}, {120, 2512}, {180, 3024}, {240, 3536}}, 60, 1536, 3536, 2000, 512.0, 4},
      {"shrinking", {{0, 8000}, {60, 8000}, {120, 7000}}, 60, -1000, 8000, 8000, -1000.0, 2},
      {"run shorter than the warm-up: judged from its last sample", {{0, 100}, {10, 200}}, 60, 0, 200, 200, 0.0, 1},
      {"one sample", {{0, 4242}}, 0, 0, 4242, 4242, 0.0, 1},
  };
  for (const Case& c : cases) {
    const MemoryTrend t = memoryTrend(c.samples, c.warmUpSeconds);
    // First and last span the whole run, warm-up included, so they are read from the row's
    // samples.
    EXPECT_EQ(t.firstKib, c.samples.front().kib) << c.name;
    EXPECT_EQ(t.lastKib, c.samples.back().kib) << c.name;
    EXPECT_EQ(t.maxKib, c.maxKib) << c.name;
    EXPECT_EQ(t.warmedKib, c.warmedKib) << c.name;
    EXPECT_EQ(t.growthKib, c.growthKib) << c.name;
    EXPECT_NEAR(t.slopeKibPerMin, c.slopeKibPerMin, 1e-6) << c.name;
    EXPECT_EQ(t.samplesAfterWarmUp, c.after) << c.name;
  }
}

TEST(MemoryTrend, SlopeFollowsTheSamplesNotJustTheEnds) {
  // A spike in the middle that went away: no growth, but the slope is not zero either way.
  const MemoryTrend t = memoryTrend({{0, 5000}, {60, 5000}, {120, 5000}, {180, 9000}, {240, 5000}, {300, 5000}}, 0);
  EXPECT_EQ(t.growthKib, 0);
  EXPECT_EQ(t.maxKib, 9000);
  // Minutes 0 to 5 have mean 2.5 and squared deviations summing to 17.5. Only minute 3 departs
  // from 5000, by 4000, so the slope is about 114.3 KiB a minute.
  EXPECT_NEAR(t.slopeKibPerMin, 4000.0 * (3.0 - 2.5) / 17.5, 1e-6);
}

}  // namespace
}  // namespace corvane::test
