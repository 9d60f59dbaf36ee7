/*
 * Feeds points one at a time to a PlaneAccumulator and checks what fit() then gives: a plane close
 * to the one the noisy samples were drawn around, or no value when the points do not settle a
 * plane.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "PlaneFit.h"

namespace corvane::people {
namespace {

TEST(PlaneFit, FindsATiltedPlaneThroughNoisyPoints) {
  // The plane 0.3x + 0.9y - 0.2z = -1500 (normalised), sampled over 4 m x 4 m with 10 mm noise.
  const Vec3 n = [] {
    const Vec3 raw{0.3f, 0.9f, -0.2f};
    return (1.0f / length(raw)) * raw;
  }();
  const Vec3 origin = -1500.0f * n;
  // Needs n not parallel to the z axis, or the cross product has no length to divide by.
  const Vec3 across = (1.0f / length(cross(n, {0, 0, 1}))) * cross(n, {0, 0, 1});
  // Already of unit length, as n and across are perpendicular unit vectors.
  const Vec3 along = cross(n, across);
  std::mt19937 random(7);
  std::uniform_real_distribution<float> spread(-2000.0f, 2000.0f);
  std::normal_distribution<float> noise(0.0f, 10.0f);
  PlaneAccumulator points;
  for (int i = 0; i < 2000; ++i) points.add(origin + spread(random) * across + spread(random) * along + noise(random) * n);
  const std::optional<PlaneFit> fit = points.fit();
  ASSERT_TRUE(fit.has_value());
  // The absolute value accepts a normal pointing either way.
  EXPECT_LT(std::acos(std::fabs(dot(fit->plane.normal, n))) * 180.0 / M_PI, 0.05);
  EXPECT_NEAR(std::fabs(signedDistance({n, origin}, fit->plane.point)), 0.0, 2.0);
  EXPECT_NEAR(fit->minorSpreadMm, 4000.0 / std::sqrt(12.0), 60.0);  // a uniform 4 m spread
}

TEST(PlaneFit, NoPlaneThroughTooFewOrCollinearPoints) {
  PlaneAccumulator two;
  two.add({0, 0, 1000});
  two.add({100, 0, 1000});
  EXPECT_FALSE(two.fit().has_value());
  PlaneAccumulator line;
  // Each step adds (10, -5, 3), so the points share one line, about which a plane could turn
  // freely.
  for (int i = 0; i < 50; ++i) line.add({10.0f * i, -5.0f * i, 1000.0f + 3.0f * i});
  EXPECT_FALSE(line.fit().has_value());
}

}  // namespace
}  // namespace corvane::people
