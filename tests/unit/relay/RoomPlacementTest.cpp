// The room transform: a tracker's floor position, its sensor's place, and the room position.
#include <gtest/gtest.h>

#include "RoomPlacement.h"

namespace corvane::relay {
namespace {

TEST(RoomPlacement, TurnsTiltsAndMovesATrackerPositionIntoTheRoom) {
  struct Case {
    SensorPlacement sensor;
    double floorX, floorZ;
    RoomPoint room;
  };
  const double cos60 = 0.5;
  const std::vector<Case> cases = {
      {{0, 0, 0, 0}, 300, 2000, {300, 2000}},
      {{1000, -500, 0, 0}, 300, 2000, {1300, 1500}},
      // Facing +x (turned right by 90 degrees): forward is +x, the sensor's right is -z.
      {{0, 0, 90, 0}, 300, 2000, {2000, -300}},
      {{0, 0, -90, 0}, 300, 2000, {-2000, 300}},
      {{0, 8000, 180, 0}, 300, 2000, {-300, 6000}},
      // Tilted down 60 degrees: floor z shows half the distance along the floor.
      {{0, 0, 0, 60}, 0, 1000 * cos60, {0, 1000}},
      {{500, 500, 90, 60}, -100, 1000 * cos60, {1500, 600}},
  };
  for (const Case& c : cases) {
    const RoomPoint p = RoomTransform(c.sensor, 0).toRoom(c.floorX, c.floorZ);
    EXPECT_NEAR(p.xMm, c.room.xMm, 1e-6) << c.sensor.headingDeg << " " << c.sensor.tiltDownDeg;
    EXPECT_NEAR(p.zMm, c.room.zMm, 1e-6) << c.sensor.headingDeg << " " << c.sensor.tiltDownDeg;
  }
}

TEST(RoomPlacement, ThePositionMovesFromTheVisibleSurfaceToTheBodysAxis) {
  const RoomTransform t({1000, 0, 90, 0}, 90);
  // 3000 mm ahead and 4000 to the right: 5000 from the foot, moved on to 5090 along the same line.
  const RoomPoint p = t.toRoom(4000, 3000);
  EXPECT_NEAR(p.xMm, 1000 + 3000 * 5090.0 / 5000, 1e-6);
  EXPECT_NEAR(p.zMm, -4000 * 5090.0 / 5000, 1e-6);
  // Right at the foot there is no direction to move along.
  const RoomPoint foot = t.toRoom(0, 0);
  EXPECT_EQ(foot.xMm, 1000);
  EXPECT_EQ(foot.zMm, 0);
}

}  // namespace
}  // namespace corvane::relay
