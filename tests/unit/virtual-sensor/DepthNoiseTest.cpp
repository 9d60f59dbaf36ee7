// Properties of the Kinect-like noise model, on hand-made ideal depth frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "DepthNoise.h"
#include "SensorGeometry.h"

namespace corvane::scene {
namespace {

struct IdealFrame {
  std::vector<float> depth = std::vector<float>(kFramePixels, 4000.0f);
  std::vector<float> holeChance = std::vector<float>(kFramePixels, 0.0f);

  void block(int u0, int u1, int v0, int v1, float depthMm, float dropout = 0) {
    for (int v = v0; v <= v1; ++v) {
      for (int u = u0; u <= u1; ++u) {
        depth[v * kFrameWidth + u] = depthMm;
        holeChance[v * kFrameWidth + u] = dropout;
      }
    }
  }
  std::vector<uint16_t> noisy(const DepthNoiseParams& params, uint64_t seed = 1, uint32_t frame = 0) const {
    std::vector<uint16_t> out(kFramePixels, 12345);
    applyDepthNoise(params, seed, frame, depth.data(), holeChance.data(), out.data());
    return out;
  }
};

uint16_t at(const std::vector<uint16_t>& frame, int u, int v) { return frame[v * kFrameWidth + u]; }

// The model with only the defects a test looks at: no far speckle and no mixed pixels.
DepthNoiseParams withoutSpeckle() {
  DepthNoiseParams p;
  p.farDropoutPerM = 0;
  p.mixedEdgeProbability = 0;
  return p;
}

// Depth step between neighbouring disparity levels at about depthMm: the smallest gap between the
// distinct readings of a smooth ramp around it.
double stepNear(double depthMm) {
  IdealFrame f;
  for (std::size_t i = 0; i < kFramePixels; ++i) {
    f.depth[i] = static_cast<float>(depthMm * (0.9 + 0.2 * static_cast<double>(i) / kFramePixels));
  }
  DepthNoiseParams p;
  p.jitterPx = 0;
  const auto out = f.noisy(p);
  const std::set<uint16_t> levels(out.begin(), out.end());
  double smallest = 1e9;
  for (auto it = std::next(levels.begin()); it != levels.end(); ++it) {
    if (*std::prev(it) > 0) smallest = std::min(smallest, static_cast<double>(*it - *std::prev(it)));
  }
  return smallest;
}

TEST(DepthNoise, SameSeedAndFrameGiveTheSameNoise) {
  IdealFrame f;
  f.block(200, 400, 100, 300, 1800, 0.2f);
  const DepthNoiseParams p;
  const auto a = f.noisy(p, 7, 3);
  EXPECT_EQ(a, f.noisy(p, 7, 3));
  EXPECT_NE(a, f.noisy(p, 8, 3));
  EXPECT_NE(a, f.noisy(p, 7, 4));
}

TEST(DepthNoise, QuantisationStepGrowsWithTheSquareOfTheDistance) {
  const double fb = focalLengthPx() * 75;
  for (double z : {1000.0, 2000.0, 4000.0, 7000.0}) {
    // One eighth of a pixel of disparity, in depth.
    const double expected = z * z / fb * 0.125;
    EXPECT_NEAR(stepNear(z), expected, 0.25 * expected + 1) << "at " << z << " mm";
  }
  EXPECT_GT(stepNear(4000), 10 * stepNear(1000));
}

TEST(DepthNoise, ReadingsStayWithinHalfAStepOfTheTruth) {
  IdealFrame f;
  for (std::size_t i = 0; i < kFramePixels; ++i) f.depth[i] = 1000.0f + 5000.0f * i / kFramePixels;
  const DepthNoiseParams p;
  const auto out = f.noisy(p);
  const double fb = focalLengthPx() * 75;
  for (std::size_t i = 0; i < kFramePixels; i += 97) {
    const double z = f.depth[i];
    if (out[i] == 0) continue;  // far speckle
    // Half a step plus the jitter, both in depth, plus rounding to the millimetre.
    const double tolerance = z * z / fb * (0.0625 + p.jitterPx) + 1;
    EXPECT_NEAR(out[i], z, tolerance) << "pixel " << i;
  }
}

TEST(DepthNoise, NearObjectCastsAShadowBandOnItsLeftOnly) {
  IdealFrame f;
  f.block(300, 339, 200, 279, 1500);
  DepthNoiseParams p = withoutSpeckle();
  p.edgeHoleProbability = 0;
  const auto out = f.noisy(p);
  // Width f * baseline * (1/1500 - 1/4000), in whole pixels.
  const double width = focalLengthPx() * 75 * (1.0 / 1500 - 1.0 / 4000);
  for (int v = 200; v <= 279; ++v) {
    for (int u = 300 - static_cast<int>(std::floor(width)) + 1; u < 300; ++u) {
      EXPECT_EQ(at(out, u, v), 0) << u << "," << v;
    }
    EXPECT_NE(at(out, 300 - static_cast<int>(std::ceil(width)) - 1, v), 0) << "row " << v;
    for (int u = 300; u <= 345; ++u) EXPECT_NE(at(out, u, v), 0) << u << "," << v;
  }
  // Above and below the object the background is lit.
  EXPECT_NE(at(out, 290, 199), 0);
  EXPECT_NE(at(out, 290, 280), 0);
}

TEST(DepthNoise, HolesAtObjectEdgesFollowTheirProbability) {
  IdealFrame f;
  f.block(100, 539, 100, 379, 2000);
  auto edgeHoleFraction = [&](double probability) {
    DepthNoiseParams p = withoutSpeckle();
    p.edgeHoleProbability = probability;
    const auto out = f.noisy(p);
    // The pixels of the object's top, bottom and right edge, and of the background beside them (the
    // left edge lies in the shadow).
    int holes = 0, pixels = 0;
    auto count = [&](int u, int v) {
      ++pixels;
      holes += at(out, u, v) == 0;
    };
    for (int u = 120; u <= 520; ++u) {
      count(u, 99);
      count(u, 100);
      count(u, 379);
      count(u, 380);
    }
    for (int v = 120; v <= 360; ++v) {
      count(539, v);
      count(540, v);
    }
    return static_cast<double>(holes) / pixels;
  };
  EXPECT_EQ(edgeHoleFraction(0), 0);
  EXPECT_EQ(edgeHoleFraction(1), 1);
  EXPECT_NEAR(edgeHoleFraction(0.4), 0.4, 0.05);
  // Away from edges there are no holes.
  DepthNoiseParams p = withoutSpeckle();
  p.edgeHoleProbability = 1;
  const auto out = f.noisy(p);
  for (int v = 102; v <= 377; ++v) {
    for (int u = 102; u <= 537; ++u) ASSERT_NE(at(out, u, v), 0) << u << "," << v;
  }
}

TEST(DepthNoise, DarkSurfacesHaveHolesAtTheirRate) {
  IdealFrame f;
  f.block(0, 319, 0, 479, 2500, 0.3f);
  f.block(320, 639, 0, 479, 2500);
  const auto out = f.noisy(DepthNoiseParams{});
  int darkHoles = 0, otherHoles = 0;
  for (int v = 5; v < 475; ++v) {
    for (int u = 5; u < 315; ++u) darkHoles += at(out, u, v) == 0;
    for (int u = 325; u < 635; ++u) otherHoles += at(out, u, v) == 0;
  }
  EXPECT_NEAR(static_cast<double>(darkHoles) / (470 * 310), 0.3, 0.01);
  EXPECT_EQ(otherHoles, 0);
}

TEST(DepthNoise, NoReadingOutsideTheRange) {
  IdealFrame f;
  f.block(0, 99, 0, 479, 300);      // nearer than 500 mm
  f.block(100, 199, 0, 479, 9000);  // farther than 8000 mm
  f.block(200, 299, 0, 479, 0);     // nothing there
  for (bool enabled : {true, false}) {
    DepthNoiseParams p = withoutSpeckle();
    p.enabled = enabled;
    p.edgeHoleProbability = 0;
    const auto out = f.noisy(p);
    for (int v = 0; v < kFrameHeight; v += 7) {
      for (int u = 0; u < 300; ++u) ASSERT_EQ(at(out, u, v), 0) << u << "," << v << " enabled " << enabled;
      EXPECT_NE(at(out, 400, v), 0);
    }
  }
}

TEST(DepthNoise, FarSurfacesLoseReadingsMoreWithDistanceAndFlicker) {
  IdealFrame f;
  f.block(0, 212, 0, 479, 2500);
  f.block(213, 425, 0, 479, 4000);
  f.block(426, 639, 0, 479, 6000);
  DepthNoiseParams p;
  p.edgeHoleProbability = 0;
  p.mixedEdgeProbability = 0;
  const auto first = f.noisy(p, 1, 0), second = f.noisy(p, 1, 1);
  auto holes = [&](const std::vector<uint16_t>& out, int u0, int u1) {
    int n = 0, total = 0;
    for (int v = 0; v < kFrameHeight; ++v) {
      for (int u = u0; u <= u1; ++u, ++total) n += at(out, u, v) == 0;
    }
    return static_cast<double>(n) / total;
  };
  // Beyond the shadow bands (the nearer blocks cast them on the farther ones to their left).
  EXPECT_EQ(holes(first, 0, 200), 0);
  EXPECT_NEAR(holes(first, 260, 420), p.farDropoutPerM * 1.0, 0.005);
  EXPECT_NEAR(holes(first, 470, 639), p.farDropoutPerM * 3.0, 0.006);
  // Drawn anew each frame: the far holes are not the same pixels in the next frame.
  int both = 0, either = 0;
  for (int v = 0; v < kFrameHeight; ++v) {
    for (int u = 470; u < kFrameWidth; ++u) {
      both += at(first, u, v) == 0 && at(second, u, v) == 0;
      either += at(first, u, v) == 0 || at(second, u, v) == 0;
    }
  }
  EXPECT_LT(both, either / 5);
}

TEST(DepthNoise, StillSurfaceFlickersBetweenNeighbouringSteps) {
  IdealFrame f;
  for (std::size_t i = 0; i < kFramePixels; ++i) f.depth[i] = 1000.0f + 400.0f * (i % kFrameWidth) / kFrameWidth;
  const DepthNoiseParams p;
  const auto first = f.noisy(p, 3, 0), second = f.noisy(p, 3, 8);
  int changed = 0, compared = 0;
  for (std::size_t i = 0; i < kFramePixels; ++i) {
    if (first[i] == 0 || second[i] == 0) continue;
    ++compared;
    if (first[i] == second[i]) continue;
    ++changed;
    const double step = f.depth[i] * f.depth[i] / (focalLengthPx() * p.baselineMm) * p.disparityStepPx;
    ASSERT_LE(std::abs(first[i] - second[i]), 2.5 * step + 1) << "pixel " << i;
  }
  // Real captures of a still carpet 0.25 s apart change at about 40 % of their pixels.
  EXPECT_NEAR(static_cast<double>(changed) / compared, 0.4, 0.08);
}

TEST(DepthNoise, SomeEdgePixelsShowADepthBetweenTheTwoSurfaces) {
  IdealFrame f;
  f.block(100, 539, 100, 379, 2000);
  auto mixedAtEdges = [&](double probability) {
    DepthNoiseParams p = withoutSpeckle();
    p.edgeHoleProbability = 0;
    p.mixedEdgeProbability = probability;
    const auto out = f.noisy(p);
    int mixed = 0, pixels = 0;
    for (int u = 120; u <= 520; ++u) {
      for (int v : {99, 100, 379, 380}) {
        ++pixels;
        mixed += at(out, u, v) > 2100 && at(out, u, v) < 3900;
      }
    }
    return static_cast<double>(mixed) / pixels;
  };
  EXPECT_EQ(mixedAtEdges(0), 0);
  EXPECT_NEAR(mixedAtEdges(0.5), 0.5, 0.06);
  EXPECT_NEAR(mixedAtEdges(1), 1, 0.01);
}

TEST(DepthNoise, OffGivesExactDepthToTheMillimetre) {
  IdealFrame f;
  f.block(0, 9, 0, 0, 1234.4f);
  f.block(10, 19, 0, 0, 1234.6f);
  DepthNoiseParams p;
  p.enabled = false;
  const auto out = f.noisy(p);
  EXPECT_EQ(at(out, 0, 0), 1234);
  EXPECT_EQ(at(out, 10, 0), 1235);
  EXPECT_EQ(at(out, 100, 100), 4000);
}

}  // namespace
}  // namespace corvane::scene
