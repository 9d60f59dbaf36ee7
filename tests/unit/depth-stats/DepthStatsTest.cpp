// The depth statistics' rules, on hand-made frames where the right figure is known.
#include <gtest/gtest.h>

#include <vector>

#include "DepthStats.h"
#include "SensorGeometry.h"

namespace corvane::depthstats {
namespace {

using scene::kFrameHeight;
using scene::kFramePixels;
using scene::kFrameWidth;

struct Frame {
  std::vector<uint16_t> depth = std::vector<uint16_t>(kFramePixels, 0);
  void fill(int u0, int u1, int v0, int v1, uint16_t z) {
    for (int v = v0; v <= v1; ++v) {
      for (int u = u0; u <= u1; ++u) depth[v * kFrameWidth + u] = z;
    }
  }
  uint16_t& at(int u, int v) { return depth[v * kFrameWidth + u]; }
};

// Without a floor, heights are the real-world y, 1.74 mm per row at 1 m: a block person from row 100
// to 379 at 1 m is 486 mm tall, and its top 25 cm are rows 100 to 243.
TEST(DepthStats, PersonOutlineHolesCountOnTheRightAndTopOnly) {
  Frame f;
  f.fill(0, kFrameWidth - 1, 0, kFrameHeight - 1, 3000);  // a wall
  f.fill(250, 349, 100, 379, 1000);                       // a person
  // Three columns without depth right of the person, and the same on the left (the shadow side).
  f.fill(350, 352, 100, 379, 0);
  f.fill(247, 249, 100, 379, 0);
  PersonStats stats;
  addPersonStats(f.depth.data(), PersonRule{500, 1500, std::nullopt}, stats);
  EXPECT_EQ(stats.people, 1u);
  // Right: 3 pixels a row, all without depth; top: 100 columns x 3 pixels, all with depth.
  EXPECT_EQ(stats.headOutlineHoles.total, 144u * 3 + 100u * 3);
  EXPECT_EQ(stats.headOutlineHoles.hits, 144u * 3);
  EXPECT_EQ(stats.bodyOutlineHoles.total, 136u * 3);
  EXPECT_EQ(stats.bodyOutlineHoles.hits, 136u * 3);
  EXPECT_EQ(stats.headInteriorHoles.hits + stats.bodyInteriorHoles.hits, 0u);
}

TEST(DepthStats, AHoleEnclosedByOnePersonIsTheirs) {
  Frame f;
  f.fill(0, kFrameWidth - 1, 0, kFrameHeight - 1, 3000);
  f.fill(250, 349, 100, 379, 1000);
  f.fill(290, 299, 200, 209, 0);  // a hole inside, in the head band
  f.fill(290, 299, 300, 304, 0);  // and one below it
  f.fill(100, 109, 200, 209, 0);  // a hole in the wall: nobody's
  PersonStats stats;
  addPersonStats(f.depth.data(), PersonRule{500, 1500, std::nullopt}, stats);
  EXPECT_EQ(stats.headInteriorHoles.hits, 100u);
  EXPECT_EQ(stats.bodyInteriorHoles.hits, 50u);
  EXPECT_EQ(stats.headInteriorHoles.total + stats.bodyInteriorHoles.total, 100u * 280);
}

TEST(DepthStats, SmallRegionsAndRegionsOutsideTheBandAreNoPeople) {
  Frame f;
  f.fill(0, kFrameWidth - 1, 0, kFrameHeight - 1, 3000);
  f.fill(100, 119, 100, 119, 1000);  // 400 pixels: an object
  f.fill(300, 399, 100, 379, 2000);  // beyond the band
  PersonStats stats;
  addPersonStats(f.depth.data(), PersonRule{500, 1500, std::nullopt}, stats);
  EXPECT_EQ(stats.people, 0u);
}

TEST(DepthStats, EachDepthEdgeCountsOnceWithItsMixedReadings) {
  Frame f;
  f.fill(0, 319, 0, kFrameHeight - 1, 1000);
  f.fill(320, kFrameWidth - 1, 0, kFrameHeight - 1, 3000);
  // One reading between the surfaces on even rows.
  for (int v = 0; v < kFrameHeight; v += 2) f.at(320, v) = 2000;
  EdgeStats stats;
  addEdgeStats(f.depth.data(), stats);
  EXPECT_EQ(stats.withMixedPixels.total, static_cast<uint64_t>(kFrameHeight));
  EXPECT_EQ(stats.withMixedPixels.hits, static_cast<uint64_t>(kFrameHeight / 2));
  EXPECT_DOUBLE_EQ(stats.mixedPerEdge(), 0.5);
}

TEST(DepthStats, FarBlocksCountTheirHoles) {
  Frame f;
  f.fill(0, 319, 0, kFrameHeight - 1, 4000);
  f.fill(320, kFrameWidth - 1, 0, kFrameHeight - 1, 2000);
  for (int v = 0; v < kFrameHeight; v += 4) f.at(100, v) = 0;
  SurfaceStats stats;
  addSurfaceStats(f.depth.data(), stats);
  EXPECT_EQ(stats.farHoles.total, 320u * kFrameHeight);
  EXPECT_EQ(stats.farHoles.hits, static_cast<uint64_t>(kFrameHeight / 4));
  EXPECT_EQ(stats.nearHoles.hits, 0u);
  EXPECT_EQ(stats.farSpeckle.hits, 0u);
}

TEST(DepthStats, FlickerIgnoresASmoothShiftOfTheWholeView) {
  Frame a, b;
  a.fill(0, kFrameWidth - 1, 0, kFrameHeight - 1, 1000);
  b.fill(0, kFrameWidth - 1, 0, kFrameHeight - 1, 1006);  // the sensor moved 6 mm
  FlickerStats shifted;
  addFlickerStats(a.depth.data(), b.depth.data(), shifted);
  EXPECT_GT(shifted.stillChanged.total, 200000u);
  EXPECT_EQ(shifted.stillChanged.hits, 0u);
  // One pixel in four, scattered, a step (3 mm at 1 m) off its neighbours.
  for (int v = 0; v < kFrameHeight; ++v) {
    for (int u = 0; u < kFrameWidth; ++u) {
      if ((static_cast<unsigned>(u * 7919 + v * 104729) * 2654435761u >> 28) % 4 == 0) b.at(u, v) = 1009;
    }
  }
  FlickerStats flickering;
  addFlickerStats(a.depth.data(), b.depth.data(), flickering);
  EXPECT_NEAR(flickering.stillChanged.value(), 0.25, 0.01);
  EXPECT_NEAR(flickering.meanChangeSteps(), 0.25, 0.03);
  EXPECT_EQ(flickering.readingFlips.hits, 0u);
}

}  // namespace
}  // namespace corvane::depthstats
