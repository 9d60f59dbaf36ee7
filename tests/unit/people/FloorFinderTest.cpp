#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "FloorFinder.h"
#include "SyntheticRoom.h"

namespace corvane::people {
namespace {

using testing::Box;
using testing::Person;
using testing::RenderedFrame;
using testing::Room;

double angleDeg(const Plane& a, const Plane& b) { return angleBetweenNormals(a, b) * 180.0 / M_PI; }
// Distance of the sensor origin from each plane, compared.
double offsetErrorMm(const Plane& found, const Plane& truth) {
  return std::fabs(dot(found.normal, found.point) - dot(truth.normal, truth.point));
}

// A room with furniture along the walls and two people, to clutter the floor.
Room clutteredRoom(float heightMm, float pitchDeg, float rollDeg) {
  Room room;
  room.pose = {heightMm, pitchDeg, rollDeg};
  room.noise = true;
  room.boxes = {{-1800, -900, 0, 800, 2500, 3500},   // cupboard
                {700, 1500, 0, 450, 2200, 2800}};    // low table
  room.people = {{-300, 2600}, {500, 3600}};
  return room;
}

struct PoseCase {
  float heightMm;
  float pitchDeg;
  float rollDeg;
};

class FloorFromPose : public ::testing::TestWithParam<PoseCase> {};

TEST_P(FloorFromPose, FirstFrameAndSettledFloorAreNearTheTruth) {
  const PoseCase pose = GetParam();
  Room room = clutteredRoom(pose.heightMm, pose.pitchDeg, pose.rollDeg);
  const Projection projection(room.camera);
  FloorFinder finder(projection);

  RenderedFrame frame = render(room);
  finder.update(frame.depthMm.data());
  ASSERT_TRUE(finder.floor().has_value());
  EXPECT_LT(angleDeg(*finder.floor(), frame.floor), 1.5);
  EXPECT_LT(offsetErrorMm(*finder.floor(), frame.floor), 30.0);

  for (uint32_t seed = 2; seed <= 30; ++seed) {
    room.noiseSeed = seed;
    frame = render(room);
    finder.update(frame.depthMm.data());
  }
  ASSERT_TRUE(finder.floor().has_value());
  EXPECT_LT(angleDeg(*finder.floor(), frame.floor), 1.0);
  EXPECT_LT(offsetErrorMm(*finder.floor(), frame.floor), 20.0);
  // The reported point lies on the reported plane, under the sensor.
  EXPECT_NEAR(dot(finder.floor()->normal, finder.floor()->point), -pose.heightMm, 20.0);
  EXPECT_NEAR(length(finder.floor()->normal), 1.0, 1e-4);
}

INSTANTIATE_TEST_SUITE_P(Poses, FloorFromPose,
                         ::testing::Values(PoseCase{1000, 0, 0}, PoseCase{1500, 0, 0}, PoseCase{2500, 10, 0},
                                           PoseCase{1500, 15, 0}, PoseCase{1000, 30, 0},
                                           PoseCase{3000, 30, 0}, PoseCase{2000, 20, 8}),
                         [](const ::testing::TestParamInfo<PoseCase>& info) {
                           return "h" + std::to_string(int(info.param.heightMm)) + "_pitch" +
                                  std::to_string(int(info.param.pitchDeg)) + "_roll" +
                                  std::to_string(int(info.param.rollDeg));
                         });

TEST(FloorFinder, LargeTableIsNotTakenForTheFloor) {
  Room room;
  room.pose = {1800, 25, 0};
  room.boxes = {{-1500, 1500, 700, 750, 1500, 3500}};  // a table top covering much of the view
  const Projection projection(room.camera);
  FloorFinder finder(projection);
  const RenderedFrame frame = render(room);
  finder.update(frame.depthMm.data());
  ASSERT_TRUE(finder.floor().has_value());
  EXPECT_LT(offsetErrorMm(*finder.floor(), frame.floor), 20.0);
}

TEST(FloorFinder, NoFloorInViewGivesNone) {
  Room room;
  room.pose = {1500, -10, 0};      // looking slightly up
  room.backWallZMm = 1500.0f;      // at a wall that fills the view
  const Projection projection(room.camera);
  FloorFinder finder(projection);
  const RenderedFrame frame = render(room);
  finder.update(frame.depthMm.data());
  EXPECT_FALSE(finder.floor().has_value());
}

TEST(FloorFinder, EmptyFrameGivesNone) {
  const CameraModel camera;
  const Projection projection(camera);
  FloorFinder finder(projection);
  const std::vector<uint16_t> nothing(static_cast<size_t>(camera.width * camera.height), 0);
  finder.update(nothing.data());
  EXPECT_FALSE(finder.floor().has_value());
}

TEST(FloorFinder, KeepsTheFloorWhileACrowdCoversIt) {
  Room room;
  room.pose = {1500, 20, 0};
  const Projection projection(room.camera);
  FloorFinder finder(projection);
  const RenderedFrame empty = render(room);
  finder.update(empty.depthMm.data());
  ASSERT_TRUE(finder.floor().has_value());

  // Close-up people and a sheet in front of the sensor hide almost all of the floor.
  room.boxes = {{-3000, 3000, 0, 3000, 1200, 1250}};
  const RenderedFrame hidden = render(room);
  for (int i = 0; i < 20; ++i) finder.update(hidden.depthMm.data());
  EXPECT_FALSE(finder.lastFrameFloor().has_value());
  ASSERT_TRUE(finder.floor().has_value());
  EXPECT_LT(offsetErrorMm(*finder.floor(), empty.floor), 20.0);
}

TEST(FloorFinder, FollowsTheSensorWhenItIsMoved) {
  Room room;
  room.pose = {1500, 10, 0};
  const Projection projection(room.camera);
  FloorFinder finder(projection);
  RenderedFrame frame = render(room);
  finder.update(frame.depthMm.data());
  room.pose = {2500, 25, 0};
  frame = render(room);
  for (int i = 0; i < 40; ++i) finder.update(frame.depthMm.data());
  ASSERT_TRUE(finder.floor().has_value());
  EXPECT_LT(angleDeg(*finder.floor(), frame.floor), 1.0);
  EXPECT_LT(offsetErrorMm(*finder.floor(), frame.floor), 20.0);
}

}  // namespace
}  // namespace corvane::people
