// A person walking under ceilings of ordinary rooms, 2.4 m and up, rendered with the virtual
// sensor's Kinect-like noise: the ceiling's noisy readings reach down to the heights the analysis
// keeps for raised hands, and must not take the person's pixels from them.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "RenderedScene.h"

namespace corvane::people {
namespace {

class UnderACeiling : public ::testing::TestWithParam<int> {};

TEST_P(UnderACeiling, APersonKeepsTheirPixels) {
  constexpr uint32_t kFrames = 150;  // 5 s
  const std::string text = R"({"lengthS": 5, "seed": 3, "sensor": {"heightMm": 1350, "tiltDownDeg": 4.4},
      "room": {"xMinMm": -5000, "xMaxMm": 5000, "zMinMm": -300, "zMaxMm": 7900, "ceilingMm": )" +
                           std::to_string(GetParam()) + R"(},
      "people": [{"name": "walker", "heightMm": 1700, "speedMmPerS": 1200, "enterS": 0,
                  "path": [{"xMm": -3300, "zMm": 5500}, {"xMm": 3300, "zMm": 5500}]}]})";
  int scored = 0;
  const uint32_t frames = analyseScene(text, [&](uint32_t frame, const PeopleAnalysis&, const std::vector<uint16_t>& truth,
                                                 const std::vector<uint16_t>& labels) {
    std::map<uint16_t, int> labelsOnPerson;
    int personPixels = 0;
    for (size_t i = 0; i < truth.size(); ++i) {
      if (truth[i] == 0) continue;
      ++personPixels;
      if (labels[i] != 0) ++labelsOnPerson[labels[i]];
    }
    // Well in view, clear of the sides: most of their pixels carry one user.
    if (personPixels < 2500 || frame < 45 || frame + 45 > kFrames) return;
    ++scored;
    int most = 0;
    for (const auto& [label, count] : labelsOnPerson) most = std::max(most, count);
    EXPECT_GT(most, personPixels * 8 / 10) << "ceiling " << GetParam() << " mm, frame " << frame;
  });
  ASSERT_EQ(frames, kFrames);
  EXPECT_GT(scored, 30);
}

INSTANTIATE_TEST_SUITE_P(CeilingHeights, UnderACeiling, ::testing::Values(2400, 2600, 3000));

}  // namespace
}  // namespace corvane::people
