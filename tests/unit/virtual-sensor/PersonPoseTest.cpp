// Where a person is along their path at a given time: walking, pausing, leaving or staying.
#include <gtest/gtest.h>

#include <cmath>

#include "SceneFixtures.h"
#include "SceneModel.h"

namespace corvane::scene {
namespace {

constexpr double kPi = 3.14159265358979323846;

Person walker() {
  Person p;
  p.heightMm = 1750;
  p.speedMmPerS = 1000;
  p.enterS = 2;
  // 3 m east, a 4 s pause, then 4 m north.
  p.path = {{0, 1000, 0}, {3000, 1000, 4}, {3000, 5000, 0}};
  return p;
}

struct PoseCase {
  const char* what;
  double timeS;
  bool present;
  double xMm, zMm;
  double facingDeg;
  double gaitAmplitude;
};

class PersonPoseAt : public ::testing::TestWithParam<PoseCase> {};

TEST_P(PersonPoseAt, FollowsThePath) {
  const PoseCase& c = GetParam();
  const PersonPose pose = personPoseAt(walker(), SensorPose{}, c.timeS);
  ASSERT_EQ(pose.present, c.present) << c.what;
  if (!c.present) return;
  EXPECT_NEAR(pose.groundMm.x, c.xMm, 1e-6) << c.what;
  EXPECT_NEAR(pose.groundMm.y, 0, 1e-12) << c.what;
  EXPECT_NEAR(pose.groundMm.z, c.zMm, 1e-6) << c.what;
  EXPECT_NEAR(pose.facingRad, c.facingDeg * kPi / 180, 1e-9) << c.what;
  EXPECT_EQ(pose.gaitAmplitude, c.gaitAmplitude) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Times, PersonPoseAt,
                         ::testing::Values(PoseCase{"before entering", 1.99, false, 0, 0, 0, 0},
                                           PoseCase{"entering", 2.0, true, 0, 1000, 90, 1},
                                           PoseCase{"halfway along the first leg", 3.5, true, 1500, 1000, 90, 1},
                                           PoseCase{"pausing, facing the next leg", 6.0, true, 3000, 1000, 0, 0},
                                           PoseCase{"end of the pause", 8.999, true, 3000, 1000, 0, 0},
                                           PoseCase{"on the second leg", 10.0, true, 3000, 2000, 0, 1},
                                           PoseCase{"gone after the last waypoint", 13.01, false, 0, 0, 0, 0}),
                         test::NameFromWhat());

TEST(PersonPose, StaysAtTheEndWhenItDoesNotLeave) {
  Person p = walker();
  p.leaveAtEnd = false;
  const PersonPose pose = personPoseAt(p, SensorPose{}, 1000);
  ASSERT_TRUE(pose.present);
  EXPECT_NEAR(pose.groundMm.z, 5000, 1e-9);
  EXPECT_EQ(pose.gaitAmplitude, 0);
  EXPECT_NEAR(pose.facingRad, 0, 1e-12);  // along the last leg walked
}

TEST(PersonPose, AStandingPersonFacesTheSensorUnlessToldOtherwise) {
  Person p;
  p.leaveAtEnd = false;
  p.path = {{2000, 2000, 0}};
  SensorPose sensor;
  sensor.xMm = 0;
  sensor.zMm = 0;
  EXPECT_NEAR(personPoseAt(p, sensor, 0).facingRad, -135 * kPi / 180, 1e-9);
  p.facingDeg = 30;
  EXPECT_NEAR(personPoseAt(p, sensor, 0).facingRad, 30 * kPi / 180, 1e-9);
}

TEST(PersonPose, GaitAdvancesOneTurnPerStride) {
  const Person p = walker();
  // Stride 0.8 of 1750 mm = 1400 mm, walked at 1 m/s.
  const double a = personPoseAt(p, SensorPose{}, 2.0).gaitPhaseRad;
  const double b = personPoseAt(p, SensorPose{}, 3.4).gaitPhaseRad;
  EXPECT_NEAR(b - a, 2 * kPi, 1e-9);
}

// A swaying person shifts sideways, along their own right, while standing, and not while walking.
TEST(PersonPose, SwaysSidewaysOnlyWhileStanding) {
  Person p;
  p.swayMm = 40;
  p.facingDeg = 90;  // facing +x: their right is -z
  p.leaveAtEnd = false;
  p.path = {{1000, 3000, 0}};
  EXPECT_NEAR(personPoseAt(p, SensorPose{}, 0).groundMm.z, 3000, 1e-9);
  const PersonPose quarter = personPoseAt(p, SensorPose{}, kSwayPeriodS / 4);
  EXPECT_NEAR(quarter.groundMm.x, 1000, 1e-9);
  EXPECT_NEAR(quarter.groundMm.z, 3000 - 40, 1e-9);
  EXPECT_NEAR(personPoseAt(p, SensorPose{}, kSwayPeriodS * 0.75).groundMm.z, 3000 + 40, 1e-9);
  Person walking = walker();
  walking.swayMm = 40;
  EXPECT_NEAR(personPoseAt(walking, SensorPose{}, 3.5).groundMm.z, 1000, 1e-9);
}

TEST(PersonPose, AWaypointCanSayWhichWayToFaceThere) {
  Person p = walker();
  p.path[1].facingDeg = -90;
  EXPECT_NEAR(personPoseAt(p, SensorPose{}, 6.0).facingRad, -kPi / 2, 1e-9);
  EXPECT_NEAR(personPoseAt(p, SensorPose{}, 10.0).facingRad, 0, 1e-9);  // walking on, along the leg
}

// Leaning settles in over kLeanS after arriving and is gone again by the time the person walks on;
// someone there from the start leans from the first frame, and nobody leans while walking.
TEST(PersonPose, LeansOnlyWhileStandingAndSettlesIntoIt) {
  Person p = walker();
  p.leanDeg = 10;
  const double full = 10 * kPi / 180;
  EXPECT_EQ(personPoseAt(p, SensorPose{}, 3.5).leanRad, 0);                    // walking
  EXPECT_NEAR(personPoseAt(p, SensorPose{}, 5.0 + kLeanS / 2).leanRad, full / 2, 1e-9);  // arrived at 5 s
  EXPECT_NEAR(personPoseAt(p, SensorPose{}, 7.0).leanRad, full, 1e-9);
  EXPECT_NEAR(personPoseAt(p, SensorPose{}, 9.0 - kLeanS / 4).leanRad, full / 4, 1e-9);  // leaves at 9 s
  Person there;
  there.leanDeg = 10;
  there.leaveAtEnd = false;
  there.path = {{0, 3000, 0}};
  EXPECT_NEAR(personPoseAt(there, SensorPose{}, 0).leanRad, full, 1e-9);
  EXPECT_NEAR(personPoseAt(there, SensorPose{}, 100).leanRad, full, 1e-9);
}

}  // namespace
}  // namespace corvane::scene
