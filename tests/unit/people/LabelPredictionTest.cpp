#include <gtest/gtest.h>

#include <array>
#include <utility>
#include <vector>

#include "LabelPrediction.h"

namespace corvane::people {
namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 2;

// One frame: runs on row 0 of a 64 x 2 map, region k + 1 for runs[k], user ids per region, and a
// depth per run.
struct Frame {
  std::vector<RegionRun> runs;
  std::vector<uint16_t> idOfRegion;
  std::vector<uint16_t> depthMm = std::vector<uint16_t>(kWidth * kHeight, 0);
};

Frame frameOf(const std::vector<std::array<int, 4>>& spans) {  // begin, end, user, depth
  Frame f;
  for (const auto& span : spans) {
    f.runs.push_back({span[0], span[1] - span[0], static_cast<int32_t>(f.runs.size() + 1)});
    f.idOfRegion.push_back(static_cast<uint16_t>(span[2]));
    for (int u = span[0]; u < span[1]; ++u) f.depthMm[static_cast<size_t>(u)] = static_cast<uint16_t>(span[3]);
  }
  return f;
}

void feed(LabelPrediction& prediction, const Frame& f) { prediction.update(f.depthMm.data(), f.runs, f.idOfRegion); }

// [first, last] columns of row 0 the prediction gives to the user (-1, -1 when none).
std::pair<int, int> predictedSpan(const LabelPrediction& prediction, uint16_t user) {
  int first = -1;
  int last = -1;
  for (int u = 0; u < kWidth; ++u) {
    if (prediction.labels()[u] != user) continue;
    if (first < 0) first = u;
    last = u;
  }
  return {first, last};
}

TEST(LabelPrediction, AUserSeenOnceStaysWhereTheyAre) {
  LabelPrediction prediction(kWidth, kHeight);
  feed(prediction, frameOf({{10, 20, 1, 3000}}));
  EXPECT_EQ(predictedSpan(prediction, 1), std::make_pair(10, 19));
  EXPECT_EQ(prediction.depthMm()[10], 3000);
  EXPECT_EQ(prediction.labels()[kWidth + 10], 0);  // row 1 had nobody
}

TEST(LabelPrediction, AWalkerIsExpectedAheadAndAnIdleOneInPlace) {
  LabelPrediction prediction(kWidth, kHeight);
  // User 1 moves 4 pixels right per frame; user 2 stands still.
  for (int frame = 0; frame < 6; ++frame) feed(prediction, frameOf({{4 * frame, 4 * frame + 8, 1, 3000}, {50, 58, 2, 4000}}));
  // Last seen at [20, 28): the learnt step is nearly 4 pixels.
  EXPECT_EQ(predictedSpan(prediction, 1), std::make_pair(24, 31));
  EXPECT_EQ(prediction.depthMm()[24], 3000);
  EXPECT_EQ(predictedSpan(prediction, 2), std::make_pair(50, 57));
}

TEST(LabelPrediction, WhereTwoUsersAreExpectedOnOnePixelTheNearerShows) {
  LabelPrediction prediction(kWidth, kHeight);
  // User 1 (far) walks right towards user 2 (near), who walks left.
  for (int frame = 0; frame < 6; ++frame) {
    feed(prediction, frameOf({{4 * frame, 4 * frame + 10, 1, 4000}, {54 - 4 * frame, 64 - 4 * frame, 2, 2500}}));
  }
  // Last seen at [20, 30) and [34, 44): expected at [24, 34) and [30, 40); the overlap shows user 2.
  EXPECT_EQ(predictedSpan(prediction, 1), std::make_pair(24, 29));
  EXPECT_EQ(predictedSpan(prediction, 2), std::make_pair(30, 39));
  EXPECT_EQ(prediction.depthMm()[30], 2500);
}

TEST(LabelPrediction, AUserHalfHiddenTeachesNoMotion) {
  LabelPrediction prediction(kWidth, kHeight);
  feed(prediction, frameOf({{10, 30, 1, 3000}}));
  // The left half goes behind something: the centre jumps 5 pixels right, the user did not move.
  feed(prediction, frameOf({{20, 30, 1, 3000}}));
  EXPECT_EQ(predictedSpan(prediction, 1), std::make_pair(20, 29));
}

TEST(LabelPrediction, AUserWhoIsGoneLeavesNothingBehind) {
  LabelPrediction prediction(kWidth, kHeight);
  feed(prediction, frameOf({{10, 20, 1, 3000}}));
  feed(prediction, frameOf({}));
  EXPECT_EQ(predictedSpan(prediction, 1), std::make_pair(-1, -1));
  EXPECT_EQ(prediction.depthMm()[10], 0);
}

}  // namespace
}  // namespace corvane::people
