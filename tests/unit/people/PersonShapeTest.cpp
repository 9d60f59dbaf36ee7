#include <gtest/gtest.h>

#include <vector>

#include "PersonShape.h"

namespace corvane::people {
namespace {

// A small region (a back-row person's legs and hips, 9 pixels wide, rows 10 to 15) on a 12 x 16 map,
// and what lies above its top row.
struct Above {
  const char* what;
  bool foreground;      // the pixels above the region are foreground (a person), not background
  uint16_t depthMm;     // their depth; the region stands at 5000 mm
  int gapRows;          // rows without a reading between them and the region (a shadow band)
  bool hidden;          // the region counts as hidden from above
};

bool hiddenFromAbove(const Above& above, float areaMm2, float topMm = 1200.0f) {
  constexpr int kSide = 12;
  constexpr int kTop = 10;
  constexpr int kRows = kTop + 6;
  static_assert(kTop > Segmenter::kHidingGapRows, "room above the region for every case");
  std::vector<uint16_t> depth(kSide * kRows, 7000);
  std::vector<uint8_t> foreground(kSide * kRows, 0);
  std::vector<RegionRun> runs;
  for (int row = kTop; row < kRows; ++row) {
    for (int column = 1; column < 10; ++column) {
      depth[row * kSide + column] = 5000;
      foreground[row * kSide + column] = 1;
    }
    runs.push_back({row * kSide + 1, 9, 1});
  }
  for (int column = 1; column < 10; ++column) {
    for (int k = 1; k <= above.gapRows; ++k) depth[(kTop - k) * kSide + column] = 0;
    const int row = kTop - 1 - above.gapRows;
    depth[row * kSide + column] = above.depthMm;
    foreground[row * kSide + column] = above.foreground ? 1 : 0;
  }
  std::vector<Region> regions(1);
  regions[0].pixelCount = 54;
  regions[0].areaMm2 = areaMm2;
  regions[0].lowestMm = 80.0f;
  regions[0].highestMm = topMm;
  regions[0].leftMm = 0.0f;
  regions[0].rightMm = 300.0f;
  PersonShape::countHiddenAbove(depth.data(), foreground.data(), kSide, runs, regions);
  return PersonShape::looksLikePerson(regions[0]);
}

TEST(PersonShape, APersonSeenBetweenThePeopleInFrontNeedsLessAreaWhenSomeoneNearerHidesTheirTop) {
  const Above cases[] = {
      {"someone nearer right above", true, 3000, 0, true},
      {"someone nearer above a shadow band", true, 3000, 2, true},
      {"the wall behind", false, 7000, 0, false},
      {"someone farther back", true, 6000, 0, false},
      {"a no-reading band too high to be a shadow", true, 3000, Segmenter::kHidingGapRows, false},
  };
  const float smallArea = (PersonShape::kMinAreaInPiecesMm2 + PersonShape::kMinAreaMm2) / 2;
  for (const Above& above : cases) {
    EXPECT_EQ(hiddenFromAbove(above, smallArea), above.hidden) << above.what;
    // Too small even for someone partly hidden, or big enough to be someone anyway.
    EXPECT_FALSE(hiddenFromAbove(above, PersonShape::kMinAreaInPiecesMm2 / 2)) << above.what;
    EXPECT_TRUE(hiddenFromAbove(above, PersonShape::kMinAreaMm2)) << above.what;
    // Only shins show: someone's, if someone nearer hides the rest; never anything lower.
    EXPECT_EQ(hiddenFromAbove(above, smallArea, 340.0f), above.hidden) << above.what;
    EXPECT_FALSE(hiddenFromAbove(above, smallArea, PersonShape::kMinHiddenTopMm / 2)) << above.what;
  }
}

}  // namespace
}  // namespace corvane::people
