/*
 * Tests fillDepthPreview, which turns each depth into a grey of depth * 255 / maximum, rounded
 * down and cut to its low byte. A table fixes the edge cases on uniform frames, then a sweep
 * compares every 16-bit depth with a plain division for many maxima.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LabelScan.h"

namespace corvane {
namespace {

struct GreyCase {
  const char* name;
  uint16_t maxDepth;
  uint16_t depthMm;
  uint8_t grey;
};

class DepthPreviewGrey : public ::testing::TestWithParam<GreyCase> {};

TEST_P(DepthPreviewGrey, IsTheLowByteOfTheScaledDepth) {
  const GreyCase& c = GetParam();
  const std::vector<uint16_t> depth(kFramePixels, c.depthMm);
  // No row expects 77, so a pixel that was never written fails the comparison.
  std::vector<uint8_t> preview(kFramePixels, 77);
  fillDepthPreview(depth.data(), c.maxDepth, preview.data());
  for (std::size_t i = 0; i < kFramePixels; ++i) ASSERT_EQ(preview[i], c.grey) << "pixel " << i;
}

// Depths past the maximum wrap rather than saturate: 10040 * 255 / 10000 = 256, whose low byte is
// 0, so a pixel slightly too deep turns from white to black. A maximum of 0 has no quotient and
// must give black.
INSTANTIATE_TEST_SUITE_P(
    Table, DepthPreviewGrey,
    ::testing::Values(GreyCase{"NoReadingIsBlack", 10000, 0, 0},
                      GreyCase{"HalfTheMaximum", 10000, 5000, 127},    // 1275000 / 10000 = 127.5
                      GreyCase{"TheMaximumIsWhite", 10000, 10000, 255},
                      GreyCase{"JustBelowTheWrap", 10000, 10039, 255},  // 255.99
                      GreyCase{"PastTheMaximumWraps", 10000, 10040, 0},  // 256 & 255
                      GreyCase{"LargestDepthWraps", 10000, 65535, 135},  // 1671 & 255
                      GreyCase{"MaximumOfOne", 1, 1, 255},
                      GreyCase{"MaximumOfOneAndADeeperPixel", 1, 2, 254},  // 510 & 255
                      GreyCase{"MaximumOfSixteenBits", 65535, 65534, 254},
                      GreyCase{"NoMaximumIsBlack", 0, 5000, 0}),
    [](const ::testing::TestParamInfo<GreyCase>& info) { return std::string(info.param.name); });

// Every 16-bit depth (the first 65536 pixels hold each once) against the quotient taken the plain
// way, for every maximum up to 512 and a spread of larger ones up to the largest.
TEST(DepthPreview, EveryDepthGivesTheIntegerQuotient) {
  std::vector<uint16_t> depth(kFramePixels);
  for (std::size_t i = 0; i < kFramePixels; ++i) depth[i] = static_cast<uint16_t>(i % 65536);
  std::vector<uint32_t> maxima;
  for (uint32_t m = 1; m <= 512; ++m) maxima.push_back(m);
  // Steps of 251 sample the larger maxima; the list added next puts in values on both sides of
  // powers of two and the largest maximum, 65535.
  for (uint32_t m = 521; m < 65535; m += 251) maxima.push_back(m);
  maxima.insert(maxima.end(), {4095, 4096, 9999, 10000, 32767, 32768, 65535});
  std::vector<uint8_t> preview(kFramePixels);
  for (const uint32_t maxDepth : maxima) {
    fillDepthPreview(depth.data(), static_cast<uint16_t>(maxDepth), preview.data());
    // A plain comparison per pixel: an assertion per pixel would dominate the run time.
    for (std::size_t i = 0; i < 65536; ++i) {
      // The product is at most 65535 * 255 = 16711425, which fits in 32 bits, and the cast to
      // uint8_t does the wrapping.
      const uint8_t expected = static_cast<uint8_t>(uint32_t{depth[i]} * 255u / maxDepth);
      if (preview[i] != expected) {
        // FAIL leaves the test at once, so one wrong quotient does not print thousands of
        // messages.
        FAIL() << "depth " << depth[i] << " with maximum " << maxDepth << " gave " << int{preview[i]}
               << ", not " << int{expected};
      }
    }
  }
}

}  // namespace
}  // namespace corvane
