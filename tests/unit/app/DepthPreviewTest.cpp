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
  std::vector<uint8_t> preview(kFramePixels, 77);
  fillDepthPreview(depth.data(), c.maxDepth, preview.data());
  for (std::size_t i = 0; i < kFramePixels; ++i) ASSERT_EQ(preview[i], c.grey) << "pixel " << i;
}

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

// Every 16-bit depth against the quotient taken the plain way, for divisors of every kind (one,
// powers of two and their neighbours, a typical sensor maximum, the largest).
TEST(DepthPreview, EveryDepthGivesTheIntegerQuotient) {
  std::vector<uint16_t> depth(kFramePixels);
  for (std::size_t i = 0; i < kFramePixels; ++i) depth[i] = static_cast<uint16_t>(i % 65536);
  std::vector<uint8_t> preview(kFramePixels);
  for (const uint16_t maxDepth : {1, 2, 3, 7, 255, 256, 257, 4095, 4096, 9999, 10000, 32768, 40000, 65535}) {
    fillDepthPreview(depth.data(), static_cast<uint16_t>(maxDepth), preview.data());
    for (std::size_t i = 0; i < kFramePixels; ++i) {
      const uint32_t quotient = uint32_t{depth[i]} * 255u / maxDepth;
      ASSERT_EQ(preview[i], static_cast<uint8_t>(quotient)) << "depth " << depth[i] << " max " << maxDepth;
    }
  }
}

}  // namespace
}  // namespace corvane
