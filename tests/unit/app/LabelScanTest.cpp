/*
 * Tests scanLabels, which gathers for each label from 1 to 16 its four extreme points, coordinate
 * sums and pixel count, and can also paint a preview of the labels. Hand-worked cases run through
 * scan with and without a preview, and random frames are compared with a simple reference loop,
 * scanPixelByPixel. Records are poisoned, then reset, then scanned, in that order, so the tests
 * can tell a value the reset wrote from one nobody touched.
 */
#include "LabelScan.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "TestFrame.h"

namespace corvane {
namespace {

using test::TestFrame;

// Written into every field before the reset, so a coordinate the scan must leave alone is seen to be
// left alone.
constexpr int32_t kPoison = -7777;

// The chained assignments group fields of one type; sumZ stands apart because it is 64 bits wide.
FrameStats poisoned() {
  FrameStats stats;
  for (UserStats& s : stats) {
    s.leftmost = s.rightmost = s.topmost = s.bottommost = StatsPoint{kPoison, kPoison, kPoison};
    s.sumX = s.sumY = s.count = kPoison;
    s.sumZ = kPoison;
  }
  return stats;
}

// The reset must come between poisoning and scanning: it sets the deciding coordinates and the
// sums, and leaves the poison in the other coordinates. A null preview asks for statistics only.
FrameStats scan(const TestFrame& frame, uint8_t* preview) {
  FrameStats stats = poisoned();
  resetFrameStats(stats);
  scanLabels(frame.labels.data(), frame.depth.data(), stats, preview);
  return stats;
}

struct Pixel {
  int x;
  int y;
  uint16_t label;
  uint16_t depthMm;
};

// What one label's record must hold. A point left unwritten keeps the reset value of its deciding
// coordinate and kPoison in the other two.
struct ExpectedRecord {
  uint16_t label;
  StatsPoint leftmost;
  StatsPoint rightmost;
  StatsPoint topmost;
  StatsPoint bottommost;
  int32_t sumX;
  int32_t sumY;
  int64_t sumZ;
  int32_t count;
};

// The pixels are put into an otherwise untouched TestFrame before the scan, so their order in a
// row does not matter unless two share a position.
struct ScanCase {
  const char* name;
  std::vector<Pixel> pixels;
  std::vector<ExpectedRecord> expected;  // every other label must keep its reset values
};

void expectPoint(const StatsPoint& actual, const StatsPoint& expected, const char* which) {
  EXPECT_EQ(actual.x, expected.x) << which << ".x";
  EXPECT_EQ(actual.y, expected.y) << which << ".y";
  EXPECT_EQ(actual.z, expected.z) << which << ".z";
}

// 640 and 480 lie one past the last column and row, so any pixel beats them. The maxima start at
// 0, which a pixel in column 0 or row 0 does not beat. Two poisoned coordinates are sampled to
// show that no point was written.
void expectResetRecord(const UserStats& s, int label) {
  SCOPED_TRACE("label " + std::to_string(label) + " should be untouched");
  EXPECT_EQ(s.leftmost.x, 640);
  EXPECT_EQ(s.rightmost.x, 0);
  EXPECT_EQ(s.topmost.y, 480);
  EXPECT_EQ(s.bottommost.y, 0);
  EXPECT_EQ(s.sumX, 0);
  EXPECT_EQ(s.sumY, 0);
  EXPECT_EQ(s.sumZ, 0);
  EXPECT_EQ(s.count, 0);
  EXPECT_EQ(s.leftmost.y, kPoison);
  EXPECT_EQ(s.bottommost.z, kPoison);
}

// Goes through all the slots, not just the expected ones, so a pixel credited to the wrong label
// fails as well. The record of label n sits at index n - 1.
void expectRecords(const FrameStats& stats, const std::vector<ExpectedRecord>& expected) {
  for (int label = 1; label <= kSlotCount; ++label) {
    const UserStats& s = stats[label - 1];
    const ExpectedRecord* e = nullptr;
    for (const ExpectedRecord& candidate : expected) {
      if (candidate.label == label) e = &candidate;
    }
    if (e == nullptr) {
      expectResetRecord(s, label);
      continue;
    }
    SCOPED_TRACE("label " + std::to_string(label));
    expectPoint(s.leftmost, e->leftmost, "leftmost");
    expectPoint(s.rightmost, e->rightmost, "rightmost");
    expectPoint(s.topmost, e->topmost, "topmost");
    expectPoint(s.bottommost, e->bottommost, "bottommost");
    EXPECT_EQ(s.sumX, e->sumX);
    EXPECT_EQ(s.sumY, e->sumY);
    EXPECT_EQ(s.sumZ, e->sumZ);
    EXPECT_EQ(s.count, e->count);
  }
}

constexpr int32_t P = kPoison;

// Ties follow from visiting rows top to bottom and columns left to right with strict comparisons:
// the first pixel to reach an extreme keeps it. In LeftmostTieGoesToTheSmallerRow, (5, 10) is met
// before (5, 20), so leftmost is (5, 10, 2100); the sums are 5 + 5 + 9 = 19, 20 + 10 + 15 = 45 and
// 2000 + 2100 + 2200 = 6300. After the label, each expected record lists leftmost, rightmost,
// topmost, bottommost, sumX, sumY, sumZ and count.
const ScanCase kScanCases[] = {
    {"NoTrackedLabel", {}, {}},
    {"LabelInColumnZero",
     {{0, 9, 4, 1100}, {0, 5, 4, 1000}, {0, 7, 4, 1200}},
     // rightmost never passes 0 > 0: only its reset column remains.
     {{4, {0, 5, 1000}, {0, P, P}, {0, 5, 1000}, {0, 9, 1100}, 0, 21, 3300, 3}}},
    {"LabelInRowZero",
     {{30, 0, 2, 900}, {10, 0, 2, 800}, {20, 0, 2, 700}},
     // bottommost never passes 0 > 0.
     {{2, {10, 0, 800}, {30, 0, 900}, {10, 0, 800}, {P, 0, P}, 60, 0, 2400, 3}}},
    {"OnePixelAtTheOrigin",
     {{0, 0, 1, 1500}},
     {{1, {0, 0, 1500}, {0, P, P}, {0, 0, 1500}, {P, 0, P}, 0, 0, 1500, 1}}},
    {"OnePixelAtTheLastCorner",
     {{639, 479, 7, 4321}},
     {{7, {639, 479, 4321}, {639, 479, 4321}, {639, 479, 4321}, {639, 479, 4321}, 639, 479, 4321, 1}}},
    {"OnePixelInTheMiddleIsEveryExtreme",
     {{320, 240, 9, 2500}},
     {{9, {320, 240, 2500}, {320, 240, 2500}, {320, 240, 2500}, {320, 240, 2500}, 320, 240, 2500, 1}}},
    {"LeftmostTieGoesToTheSmallerRow",
     {{5, 20, 3, 2000}, {5, 10, 3, 2100}, {9, 15, 3, 2200}},
     {{3, {5, 10, 2100}, {9, 15, 2200}, {5, 10, 2100}, {5, 20, 2000}, 19, 45, 6300, 3}}},
    {"RightmostTieGoesToTheSmallerRow",
     {{50, 30, 3, 1000}, {50, 10, 3, 1100}, {20, 20, 3, 1200}},
     {{3, {20, 20, 1200}, {50, 10, 1100}, {50, 10, 1100}, {50, 30, 1000}, 120, 60, 3300, 3}}},
    {"TopmostTieGoesToTheSmallerColumn",
     {{40, 8, 6, 1000}, {30, 8, 6, 1100}, {35, 12, 6, 1200}},
     {{6, {30, 8, 1100}, {40, 8, 1000}, {30, 8, 1100}, {35, 12, 1200}, 105, 28, 3300, 3}}},
    {"BottommostTieGoesToTheSmallerColumn",
     {{70, 60, 8, 1000}, {60, 60, 8, 1100}, {65, 50, 8, 1200}},
     {{8, {60, 60, 1100}, {70, 60, 1000}, {65, 50, 1200}, {60, 60, 1100}, 195, 170, 3300, 3}}},
    {"BackgroundLabelsChangeNothing",
     {{10, 10, 0, 1000}, {11, 10, 17, 1000}, {12, 10, 255, 1000}, {13, 10, 65535, 1000}},
     {}},
    {"LabelSixteenIsTracked",
     {{100, 200, 16, 3000}, {101, 200, 17, 3000}},
     {{16, {100, 200, 3000}, {100, 200, 3000}, {100, 200, 3000}, {100, 200, 3000}, 100, 200, 3000, 1}}},
    {"DepthZeroPixelsCountFully",
     {{10, 10, 5, 0}, {20, 10, 5, 0}, {15, 12, 5, 0}},
     {{5, {10, 10, 0}, {20, 10, 0}, {10, 10, 0}, {15, 12, 0}, 45, 32, 0, 3}}},
    {"NeighbouringLabelsInOneRow",
     {{10, 4, 1, 1000}, {11, 4, 1, 1001}, {12, 4, 2, 2000}, {13, 4, 2, 2001}, {14, 4, 1, 1002}},
     {{1, {10, 4, 1000}, {14, 4, 1002}, {10, 4, 1000}, {10, 4, 1000}, 35, 12, 3003, 3},
      {2, {12, 4, 2000}, {13, 4, 2001}, {12, 4, 2000}, {12, 4, 2000}, 25, 8, 4001, 2}}},
    {"TwoStretchesOfOneLabelInARow",
     {{20, 5, 11, 500}, {21, 5, 11, 501}, {22, 5, 11, 502}, {40, 5, 11, 600}, {41, 5, 11, 601}},
     {{11, {20, 5, 500}, {41, 5, 601}, {20, 5, 500}, {20, 5, 500}, 144, 25, 2704, 5}}},
    {"StretchesAcrossWordBoundaries",
     {{3, 1, 12, 10}, {4, 1, 12, 20}, {5, 1, 12, 30}, {6, 1, 12, 40}, {7, 1, 12, 50}, {8, 1, 13, 60},
      {636, 1, 12, 70}, {637, 1, 12, 80}, {638, 1, 12, 90}, {639, 1, 12, 100}},
     {{12, {3, 1, 10}, {639, 1, 100}, {3, 1, 10}, {3, 1, 10}, 2575, 9, 490, 9},
      {13, {8, 1, 60}, {8, 1, 60}, {8, 1, 60}, {8, 1, 60}, 8, 1, 60, 1}}},
};

class ScanTable : public ::testing::TestWithParam<ScanCase> {};

TEST_P(ScanTable, FillsTheRecords) {
  TestFrame frame;
  for (const Pixel& p : GetParam().pixels) frame.set(p.x, p.y, p.label, p.depthMm);
  expectRecords(scan(frame, nullptr), GetParam().expected);
}

// The statistics are checked again here because asking for a preview must not alter them. The fill
// value 77 is neither a multiple of 8 nor 255, so an unwritten pixel shows up. Tracked greys run
// from 8 to 128 and cannot be confused with the white of untracked labels.
TEST_P(ScanTable, UserPreviewIsEightTimesTheLabelOrWhite) {
  TestFrame frame;
  for (const Pixel& p : GetParam().pixels) frame.set(p.x, p.y, p.label, p.depthMm);
  std::vector<uint8_t> preview(kFramePixels, 77);
  const FrameStats stats = scan(frame, preview.data());
  expectRecords(stats, GetParam().expected);
  for (std::size_t i = 0; i < kFramePixels; ++i) {
    const uint16_t label = frame.labels[i];
    const int expected = (label >= 1 && label <= 16) ? 8 * label : 255;
    ASSERT_EQ(preview[i], expected) << "pixel " << i << " label " << label;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ScanTable, ::testing::ValuesIn(kScanCases),
                         [](const ::testing::TestParamInfo<ScanCase>& info) { return std::string(info.param.name); });

TEST(LabelScan, EveryLabelFromOneToSixteenHasItsOwnRecordAndGrey) {
  TestFrame frame;
  // Each label gets its own column, row and depth, so swapped records cannot cancel out. Label 3
  // lands at (30, 3) with depth 1003, which is preview index 3 * 640 + 30 = 1950 and grey 24.
  for (uint16_t label = 1; label <= 16; ++label) frame.set(label * 10, label, label, 1000 + label);
  std::vector<uint8_t> preview(kFramePixels, 0);
  const FrameStats stats = scan(frame, preview.data());
  for (int label = 1; label <= 16; ++label) {
    const UserStats& s = stats[label - 1];
    EXPECT_EQ(s.count, 1) << label;
    EXPECT_EQ(s.sumX, label * 10) << label;
    EXPECT_EQ(s.sumY, label) << label;
    EXPECT_EQ(s.sumZ, 1000 + label) << label;
    EXPECT_EQ(preview[static_cast<std::size_t>(label) * 640 + label * 10], 8 * label) << label;
  }
}

// The depth sum is 307200 * 10000 = 3072000000, above the signed 32-bit limit of 2147483647, so
// sumZ has to be accumulated in 64 bits. The column and row sums, 98150400 and 73574400, still fit
// in 32.
TEST(LabelScan, WholeFrameLabelKeepsADepthSumBeyondThirtyTwoBits) {
  TestFrame frame;
  frame.fill(0, 0, 639, 479, 1, 10000);
  const FrameStats stats = scan(frame, nullptr);
  const UserStats& s = stats[0];
  EXPECT_EQ(s.count, 307200);
  EXPECT_EQ(s.sumX, 480 * (639 * 640 / 2));
  EXPECT_EQ(s.sumY, 640 * (479 * 480 / 2));
  EXPECT_EQ(s.sumZ, int64_t{307200} * 10000);
  expectPoint(s.leftmost, {0, 0, 10000}, "leftmost");
  // Column 639 is first reached in row 0, and later rows only tie with it.
  expectPoint(s.rightmost, {639, 0, 10000}, "rightmost");
  expectPoint(s.topmost, {0, 0, 10000}, "topmost");
  expectPoint(s.bottommost, {0, 479, 10000}, "bottommost");
}

// Uses one FrameStats for two frames, as a caller that resets between frames would. Label 3
// appears only in the first frame, so anything left in its record afterwards was missed by the
// reset.
TEST(LabelScan, NothingOfTheLastFrameRemainsAfterTheReset) {
  TestFrame first;
  first.fill(100, 100, 120, 140, 3, 2000);
  FrameStats stats{};
  resetFrameStats(stats);
  scanLabels(first.labels.data(), first.depth.data(), stats, nullptr);
  // Without this check the zeros expected below could pass merely because the first scan had
  // counted nothing.
  ASSERT_GT(stats[2].count, 0);

  TestFrame second;
  second.set(300, 50, 4, 1000);
  resetFrameStats(stats);
  scanLabels(second.labels.data(), second.depth.data(), stats, nullptr);
  EXPECT_EQ(stats[2].count, 0);
  EXPECT_EQ(stats[2].sumX, 0);
  EXPECT_EQ(stats[2].leftmost.x, 640);
  EXPECT_EQ(stats[2].bottommost.y, 0);
  EXPECT_EQ(stats[3].count, 1);
}

// The rules as written, one pixel at a time, to hold the scan against on random frames.
FrameStats scanPixelByPixel(const TestFrame& frame) {
  FrameStats stats = poisoned();
  resetFrameStats(stats);
  // The row-major order is part of the rule, since together with the strict comparisons below it
  // settles the ties. Swapping the loops would change which pixel wins.
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * 640 + static_cast<std::size_t>(x);
      const uint16_t label = frame.labels[i];
      if (label < 1 || label > 16) continue;
      const int32_t z = frame.depth[i];
      UserStats& s = stats[label - 1];
      // The whole point is replaced together, so y and z always belong to the pixel that decided
      // x.
      if (x < s.leftmost.x) s.leftmost = {x, y, z};
      if (x > s.rightmost.x) s.rightmost = {x, y, z};
      if (y < s.topmost.y) s.topmost = {x, y, z};
      // Only the first pixel of a lower row passes, so the result is the leftmost pixel of the
      // label's last row.
      if (y > s.bottommost.y) s.bottommost = {x, y, z};
      s.sumX += x;
      s.sumY += y;
      s.sumZ += z;
      s.count += 1;
    }
  }
  return stats;
}

// Blobs of random labels (tracked and not) and random depths, with speckle, at random places.
TestFrame randomFrame(unsigned seed) {
  // The seed alone determines the frame within one build, so a failing seed can be run again.
  // Another standard library may draw different numbers from the same seed.
  std::mt19937 random(seed);
  auto uniform = [&random](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  TestFrame frame;
  // The index drawn below runs from 0 to 10 and must follow the length of this list. 0, 17, 40 and
  // 65535 are untracked; 16 and 17 straddle the limit.
  const uint16_t labelChoices[] = {0, 1, 2, 3, 5, 8, 13, 16, 17, 40, 65535};
  const int blobs = uniform(1, 12);
  for (int b = 0; b < blobs; ++b) {
    const uint16_t label = labelChoices[uniform(0, 10)];
    const int x0 = uniform(0, 639);
    const int y0 = uniform(0, 479);
    // Blobs are cut off at the frame's edge, which also makes runs ending in the last column or
    // row more likely.
    const int x1 = std::min(639, x0 + uniform(0, 200));
    const int y1 = std::min(479, y0 + uniform(0, 300));
    for (int y = y0; y <= y1; ++y) {
      for (int x = x0; x <= x1; ++x) {
        frame.set(x, y, label, static_cast<uint16_t>(uniform(0, 65535)));
      }
    }
  }
  // Speckle is set last and overwrites single blob pixels, breaking long runs of a label into
  // short ones.
  const int speckles = uniform(0, 3000);
  for (int k = 0; k < speckles; ++k) {
    frame.set(uniform(0, 639), uniform(0, 479), labelChoices[uniform(0, 10)],
              static_cast<uint16_t>(uniform(0, 65535)));
  }
  return frame;
}

// Both sides start from poisoned records, so points that were never written have to agree too,
// along with every sum and count. The traces name the seed and label of a mismatch.
TEST(LabelScan, AgreesWithThePixelByPixelRulesOnRandomFrames) {
  for (unsigned seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const TestFrame frame = randomFrame(seed);
    const FrameStats expected = scanPixelByPixel(frame);
    std::vector<uint8_t> preview(kFramePixels, 77);
    const FrameStats actual = scan(frame, preview.data());
    for (int label = 1; label <= 16; ++label) {
      SCOPED_TRACE("label " + std::to_string(label));
      const UserStats& a = actual[label - 1];
      const UserStats& e = expected[label - 1];
      expectPoint(a.leftmost, e.leftmost, "leftmost");
      expectPoint(a.rightmost, e.rightmost, "rightmost");
      expectPoint(a.topmost, e.topmost, "topmost");
      expectPoint(a.bottommost, e.bottommost, "bottommost");
      EXPECT_EQ(a.sumX, e.sumX);
      EXPECT_EQ(a.sumY, e.sumY);
      EXPECT_EQ(a.sumZ, e.sumZ);
      EXPECT_EQ(a.count, e.count);
    }
    for (std::size_t i = 0; i < kFramePixels; ++i) {
      const uint16_t label = frame.labels[i];
      // Stops at the first wrong pixel, unlike the record checks above, which report every
      // difference.
      ASSERT_EQ(preview[i], (label >= 1 && label <= 16) ? 8 * label : 255) << "pixel " << i;
    }
  }
}

// Scans one frame both ways. Seed 99 is outside the 1 to 40 used above, and a sample of the fields
// is compared rather than all of them.
TEST(LabelScan, WithoutPreviewTheStatisticsAreTheSame) {
  const TestFrame frame = randomFrame(99);
  std::vector<uint8_t> preview(kFramePixels);
  const FrameStats withPreview = scan(frame, preview.data());
  const FrameStats without = scan(frame, nullptr);
  for (int label = 1; label <= 16; ++label) {
    const UserStats& a = without[label - 1];
    const UserStats& b = withPreview[label - 1];
    EXPECT_EQ(a.count, b.count) << label;
    EXPECT_EQ(a.sumX, b.sumX) << label;
    EXPECT_EQ(a.sumY, b.sumY) << label;
    EXPECT_EQ(a.sumZ, b.sumZ) << label;
    EXPECT_EQ(a.leftmost.x, b.leftmost.x) << label;
    EXPECT_EQ(a.bottommost.z, b.bottommost.z) << label;
  }
}

}  // namespace
}  // namespace corvane
