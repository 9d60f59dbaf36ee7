#include "corvane/toolkit/FramePacing.h"

#include <gtest/gtest.h>

#include <optional>

namespace corvane::toolkit {
namespace {

TEST(FramePacingTest, PeriodIsTheWholeMillisecondQuotient) {
  struct Case {
    int rate;
    int periodMs;
  };
  const Case cases[] = {{15, 66}, {30, 33}, {60, 16}, {1, 1000}, {7, 142}, {1000, 1}, {1001, 0}, {0, 0}, {-1, -1000}};
  for (const Case& c : cases) EXPECT_EQ(framePeriodMs(c.rate), c.periodMs) << "rate " << c.rate;
}

TEST(FramePacingTest, SleepsForWhatIsLeftOfThePeriod) {
  struct Case {
    int rate;
    uint64_t framesDrawn;
    std::optional<int64_t> elapsedMs;
    int64_t sleepMs;
  };
  const Case cases[] = {
      {15, 1, 0, 66},  // right after the previous frame step
      {15, 1, 10, 56},
      {15, 500, 65, 1},
      {15, 1, 66, 0},  // exactly the period: nothing left
      {15, 1, 67, 0},  // a slow frame is not made up
      {15, 1, 5000, 0},
      {30, 2, 3, 30},
      {30, 2, 33, 0},
      {1, 1, 1, 999},
      {1000, 1, 0, 1},
      {1001, 1, 0, 0},  // period 0 ms: unpaced
      {0, 1, 0, 0},  // rate 0 switches pacing off
      {-5, 1, 0, 0},  // negative period: elapsed is never below it
      {15, 0, 0, 0},  // nothing drawn yet
      {15, 1, std::nullopt, 0},  // no previous frame step
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pacingSleepMs(c.rate, c.framesDrawn, c.elapsedMs), c.sleepMs)
        << "rate " << c.rate << ", frames drawn " << c.framesDrawn << ", elapsed "
        << (c.elapsedMs ? std::to_string(*c.elapsedMs) : "none");
  }
}

}  // namespace
}  // namespace corvane::toolkit
