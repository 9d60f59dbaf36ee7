// Each way of finding a row's run starts against the definition, and the run depth sum against a plain
// sum for every run position.
#include "RowRuns.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace corvane::rowruns {
namespace {

using Row = std::vector<uint16_t>;
using Finder = std::function<void(const uint16_t*, RunStarts&)>;

// The starts as the definition gives them: column 0, and every column whose label differs from the
// one to its left.
std::vector<int> startsByDefinition(const Row& row) {
  // Column 0 is a start whatever its label, which also keeps row[x - 1] inside the row.
  std::vector<int> starts{0};
  for (int x = 1; x < kFrameWidth; ++x) {
    if (row[x] != row[x - 1]) starts.push_back(x);
  }
  return starts;
}

// Runs one finder and turns its bitmap into ascending columns. Column x is bit x % kWordPixels,
// counted from the lowest, of word x / kWordPixels. The finder gets a bare pointer, so the row
// must hold kFrameWidth labels.
std::vector<int> startsFound(const Finder& find, const Row& row) {
  RunStarts bits;
  find(row.data(), bits);
  std::vector<int> starts;
  for (int x = 0; x < kFrameWidth; ++x) {
    if ((bits[x / kWordPixels] >> (x % kWordPixels)) & 1) starts.push_back(x);
  }
  return starts;
}

// Rows that stress the word and vector edges, then random ones.
std::vector<Row> testRows() {
  std::vector<Row> rows;
  rows.push_back(Row(kFrameWidth, 0));
  rows.push_back(Row(kFrameWidth, 65535));
  Row alternating(kFrameWidth);
  for (int x = 0; x < kFrameWidth; ++x) alternating[x] = static_cast<uint16_t>(x % 2);
  rows.push_back(alternating);
  // Each edge gives two rows. The step starts runs at 0 and at the edge; the one-pixel spike also
  // starts one at edge + 1, except at 639, where the row ends first.
  for (int edge : {1, 7, 8, 15, 16, 17, 31, 32, 33, 63, 64, 65, 127, 128, 575, 576, 608, 623, 624, 639}) {
    Row step(kFrameWidth, 3);
    for (int x = edge; x < kFrameWidth; ++x) step[x] = 4;
    rows.push_back(step);
    Row spike(kFrameWidth, 0);
    spike[edge] = 16;
    rows.push_back(spike);
  }
  // Labels that differ in the top bit only.
  Row signBit(kFrameWidth, 0x0001);
  for (int x = 100; x < 200; ++x) signBit[x] = 0x8001;
  rows.push_back(signBit);
  // The fixed seed makes a reported row number mean the same row in the next run.
  std::mt19937 random(7);
  for (int r = 0; r < 200; ++r) {
    Row row(kFrameWidth);
    const int labels = 1 + r % 5;
    const int stickiness = r % 40;  // how many times a label repeats before it may change
    uint16_t label = 0;
    for (int x = 0; x < kFrameWidth; ++x) {
      // The draw lies in 0 to 40, so stickiness 0 redraws at each column and 39 only on a draw of
      // 39 or 40. The largest label is 4 x 4099 = 16396, which fits 16 bits.
      if (static_cast<int>(random() % 41) >= stickiness) label = static_cast<uint16_t>(random() % labels * 4099);
      row[x] = label;
    }
    rows.push_back(row);
  }
  return rows;
}

std::vector<std::pair<std::string, Finder>> finders() {
  std::vector<std::pair<std::string, Finder>> all{{"scalar", findRunStartsScalar}, {"chosen", findRunStarts}};
#if defined(__SSE2__)
  all.emplace_back("SSE2", findRunStartsSse2);
#endif
#if defined(CORVANE_HAS_AVX2_VARIANT)
  // Having the variant compiled in does not mean that this processor can execute it, hence the
  // check at run time.
  if (processorHasAvx2()) all.emplace_back("AVX2", findRunStartsAvx2);
#endif
  return all;
}

TEST(RowRuns, EveryVariantFindsTheRunStarts) {
  const std::vector<Row> rows = testRows();
  for (const auto& [name, find] : finders()) {
    for (std::size_t r = 0; r < rows.size(); ++r) {
      ASSERT_EQ(startsFound(find, rows[r]), startsByDefinition(rows[r])) << name << ", row " << r;
    }
  }
}

TEST(RowRuns, RunsCoverTheRowInOrder) {
  for (const Row& row : testRows()) {
    RunStarts bits;
    findRunStarts(row.data(), bits);
    std::vector<int> begins;
    int covered = 0;
    forEachRun(bits, [&](int begin, int end) {
      // covered is the end of the previous run, so equality rules out both gaps and overlaps.
      EXPECT_EQ(begin, covered);
      EXPECT_LT(begin, end);
      // ASSERT_EQ leaves only the lambda, so the remaining runs are still visited.
      for (int x = begin + 1; x < end; ++x) ASSERT_EQ(row[x], row[begin]) << "column " << x;
      covered = end;
      begins.push_back(begin);
    });
    EXPECT_EQ(covered, kFrameWidth);
    EXPECT_EQ(begins, startsByDefinition(row));
  }
}

TEST(RowRuns, DepthSumOfEveryRunPosition) {
  std::mt19937 random(11);
  Row depth(kFrameWidth);
  for (uint16_t& d : depth) d = static_cast<uint16_t>(random());
  depth[5] = 65535;
  depth[639] = 65535;
  // prefix[x] sums the columns before x, so the run from begin up to but not including end sums to
  // prefix[end] - prefix[begin].
  std::vector<uint32_t> prefix(kFrameWidth + 1, 0);
  for (int x = 0; x < kFrameWidth; ++x) prefix[x + 1] = prefix[x] + depth[x];
  for (int begin = 0; begin < kFrameWidth; ++begin) {
    for (int end = begin + 1; end <= kFrameWidth; ++end) {
      const uint32_t sum = depthSum(depth.data(), begin, end);
      // There are 640 x 641 / 2 = 205120 runs; the test stops at the first wrong one.
      if (sum != prefix[end] - prefix[begin]) FAIL() << "run " << begin << " to " << end << " summed to " << sum;
    }
  }
}

TEST(RowRuns, DepthSumOfAWholeRowAtTheLargestDepth) {
  const Row depth(kFrameWidth, 65535);
  EXPECT_EQ(depthSum(depth.data(), 0, kFrameWidth), 640u * 65535u);
}

}  // namespace
}  // namespace corvane::rowruns
