/*
 * Checks cameraFootOf against a table of floor planes, each given as a normal and a point on the
 * plane, with the expected plane point closest to the origin.
 */
#include <gtest/gtest.h>

#include <string>

#include "FloorGeometry.h"

namespace corvane {
namespace {

struct FootCase {
  const char* name;
  FloorPlane plane;
  Vec3f foot;
};

class CameraFoot : public ::testing::TestWithParam<FootCase> {};

TEST_P(CameraFoot, IsThePlanePointNearestTheOrigin) {
  const FootCase& c = GetParam();
  const Vec3f foot = cameraFootOf(c.plane);
  EXPECT_NEAR(foot.x, c.foot.x, 1e-3);
  EXPECT_NEAR(foot.y, c.foot.y, 1e-3);
  EXPECT_NEAR(foot.z, c.foot.z, 1e-3);
}

// In FloorTiltedTowardsTheSensor, n . p = 0.8 * -1000 - 0.6 * 2000 = -2000, which gives (0, -1600,
// 1200). A reversed normal also reverses n . p, so the foot stays put.
INSTANTIATE_TEST_SUITE_P(
    Table, CameraFoot,
    ::testing::Values(
        FootCase{"LevelFloorIgnoresThePointsXAndZ", {{0, 1, 0}, {300, -1200, 4000}}, {0, -1200, 0}},
        FootCase{"NormalPointingDown", {{0, -1, 0}, {0, -1000, 2000}}, {0, -1000, 0}},
        FootCase{"FloorTiltedTowardsTheSensor", {{0, 0.8f, -0.6f}, {0, -1000, 2000}}, {0, -1600, 1200}},
        // n . p = 0.6 * 100 - 0.8 * 1000 = -740, and the foot is n * (n . p).
        FootCase{"FloorTiltedSideways", {{0.6f, 0.8f, 0}, {100, -1000, 5000}}, {-444, -592, 0}},
        FootCase{"PlaneThroughTheOrigin", {{0, 1, 0}, {500, 0, 3000}}, {0, 0, 0}}),
    [](const ::testing::TestParamInfo<FootCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace corvane
