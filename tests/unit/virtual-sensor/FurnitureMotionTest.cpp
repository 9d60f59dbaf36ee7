// Where a box is over time: along its keys, turned about its pivot, and carried by a person from one
// time to another.
#include <gtest/gtest.h>

#include <cmath>

#include "FurnitureMotion.h"
#include "SceneFixtures.h"

namespace corvane::scene {
namespace {

using test::emptyRoom;

FurnitureBox chair() {
  FurnitureBox b;
  b.name = "chair";
  b.widthMm = 400;
  b.depthMm = 400;
  b.heightMm = 900;
  return b;
}

struct KeyCase {
  const char* what;
  double timeS;
  double xMm, zMm, yawDeg;
};

class AlongKeys : public ::testing::TestWithParam<KeyCase> {};

// Pushed 1 m along x from 1 s to 3 s, parked until 4 s, turned by 90 degrees until 5 s.
TEST_P(AlongKeys, MovesAndTurnsEvenlyBetweenKeys) {
  const KeyCase& c = GetParam();
  Scene s = emptyRoom();
  FurnitureBox b = chair();
  b.keys = {{1, 0, 3000, 0}, {3, 1000, 3000, 0}, {4, 1000, 3000, 0}, {5, 1000, 3000, 90}};
  s.furniture.push_back(b);
  const FurniturePose p = furniturePoseAt(s, 0, c.timeS);
  ASSERT_TRUE(p.present);
  EXPECT_NEAR(p.box.xMm, c.xMm, 1e-9) << c.what;
  EXPECT_NEAR(p.box.zMm, c.zMm, 1e-9) << c.what;
  EXPECT_NEAR(p.box.yawDeg, c.yawDeg, 1e-9) << c.what;
  EXPECT_EQ(p.label, 0) << c.what;
  EXPECT_EQ(p.box.widthMm, 400);
}

INSTANTIATE_TEST_SUITE_P(Times, AlongKeys,
                         ::testing::Values(KeyCase{"before the first key", 0, 0, 3000, 0},
                                           KeyCase{"halfway pushed", 2, 500, 3000, 0},
                                           KeyCase{"parked", 3.5, 1000, 3000, 0},
                                           KeyCase{"halfway turned", 4.5, 1000, 3000, 45},
                                           KeyCase{"after the last key", 60, 1000, 3000, 90}),
                         test::NameFromWhat());

// A 900 mm door hinged at its left edge: turning it keeps the hinge where it is and swings the centre
// round it.
TEST(FurnitureMotion, ADoorSwingsAboutItsHinge) {
  Scene s = emptyRoom();
  FurnitureBox door;
  door.widthMm = 900;
  door.depthMm = 40;
  door.heightMm = 2000;
  door.pivotAcrossMm = -450;
  door.keys = {{0, 2000, 5000, 0}, {2, 2000, 5000, 90}};
  s.furniture.push_back(door);
  const FurniturePose shut = furniturePoseAt(s, 0, 0);
  EXPECT_NEAR(shut.box.xMm, 2450, 1e-9);
  EXPECT_NEAR(shut.box.zMm, 5000, 1e-9);
  const FurniturePose open = furniturePoseAt(s, 0, 2);
  // Turned right by 90 degrees its width runs along -z from the hinge.
  EXPECT_NEAR(open.box.xMm, 2000, 1e-9);
  EXPECT_NEAR(open.box.zMm, 4550, 1e-9);
  EXPECT_NEAR(open.box.yawDeg, 90, 1e-9);
  const FurniturePose half = furniturePoseAt(s, 0, 1);
  EXPECT_NEAR(std::hypot(half.box.xMm - 2000, half.box.zMm - 5000), 450, 1e-9);
}

// A person stands by a box until 2 s, picks it up as they set off, carries it 2 m along x, sets it
// down during a pause from 4 s to 5 s and walks on without it until 6 s.
Scene carryScene() {
  Scene s = emptyRoom();
  Person p;
  p.name = "carrier";
  p.speedMmPerS = 1000;
  p.path = {{-2000, 3000, 2}, {0, 3000, 1}, {1000, 3000}};
  s.people.push_back(p);
  FurnitureBox box = chair();
  box.xMm = -1700;  // 300 mm ahead of the carrier, who faces +x
  box.zMm = 3000;
  box.heightMm = 300;
  box.holds = {{0, 2, 5, 700}};
  s.furniture.push_back(box);
  return s;
}

struct CarryCase {
  const char* what;
  double timeS;
  double xMm, bottomMm;
  uint16_t label;
};

class Carried : public ::testing::TestWithParam<CarryCase> {};

TEST_P(Carried, MovesWithItsHolderAndBelongsToThemWhileHeld) {
  const CarryCase& c = GetParam();
  const FurniturePose p = furniturePoseAt(carryScene(), 0, c.timeS);
  ASSERT_TRUE(p.present) << c.what;
  EXPECT_NEAR(p.box.xMm, c.xMm, 1e-6) << c.what;
  EXPECT_NEAR(p.box.zMm, 3000, 1e-6) << c.what;
  EXPECT_NEAR(p.box.bottomMm, c.bottomMm, 1e-6) << c.what;
  EXPECT_EQ(p.label, c.label) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Times, Carried,
                         ::testing::Values(CarryCase{"on the floor before", 1, -1700, 0, 0},
                                           CarryCase{"just picked up", 2, -1700, 0, 1},
                                           CarryCase{"half lifted, a step on", 2.25, -1450, 350, 1},
                                           CarryCase{"carried", 3, -700, 700, 1},
                                           CarryCase{"carried to the pause", 4.2, 300, 700, 1},
                                           CarryCase{"being set down", 4.75, 300, 350, 1},
                                           CarryCase{"let go", 5, 300, 0, 0},
                                           CarryCase{"left behind", 7, 300, 0, 0}),
                         test::NameFromWhat());

TEST(FurnitureMotion, ACarriedBoxTurnsWithItsHolder) {
  Scene s = carryScene();
  // After the pause the carrier turns to walk along +z instead.
  s.people[0].path[2] = {0, 5000, 0};
  s.furniture[0].holds[0].untilS = 20;
  const FurniturePose p = furniturePoseAt(s, 0, 6);
  // 1 m along +z past the turn, still 300 mm ahead of the carrier.
  EXPECT_NEAR(p.box.xMm, 0, 1e-6);
  EXPECT_NEAR(p.box.zMm, 4300, 1e-6);
  EXPECT_NEAR(p.box.yawDeg, -90, 1e-6);
}

// Someone standing still turns a chair in front of them by a quarter turn about its centre.
TEST(FurnitureMotion, AHolderCanTurnABoxAboutItsPivot) {
  Scene s = carryScene();
  s.furniture[0].holds[0] = {0, 0.5, 1.5, 0, 90};
  const FurniturePose half = furniturePoseAt(s, 0, 1), done = furniturePoseAt(s, 0, 1.5);
  EXPECT_NEAR(half.box.yawDeg, 45, 1e-9);
  EXPECT_NEAR(done.box.yawDeg, 90, 1e-9);
  EXPECT_NEAR(done.box.xMm, -1700, 1e-9);
  EXPECT_NEAR(done.box.zMm, 3000, 1e-9);
  EXPECT_NEAR(furniturePoseAt(s, 0, 10).box.yawDeg, 90, 1e-9);
}

TEST(FurnitureMotion, ABoxCarriedOutOfTheSceneIsGone) {
  Scene s = carryScene();
  s.furniture[0].holds[0].untilS = 20;
  // The carrier's path ends at 6 s.
  EXPECT_TRUE(furniturePoseAt(s, 0, 5.9).present);
  EXPECT_FALSE(furniturePoseAt(s, 0, 6.1).present);
  EXPECT_FALSE(furniturePoseAt(s, 0, 30).present);
}

TEST(FurnitureMotion, SuccessiveHoldsStartWhereTheLastLeftTheBox) {
  Scene s = carryScene();
  Person second;
  second.name = "second";
  second.speedMmPerS = 1000;
  // Stands behind where the box is set down, facing -x, then takes it 1 m back.
  second.path = {{600, 3000, 6}, {-400, 3000}};
  second.leaveAtEnd = false;
  s.people.push_back(second);
  s.furniture[0].holds.push_back({1, 6, 8, 0});
  const FurniturePose p = furniturePoseAt(s, 0, 7);
  EXPECT_NEAR(p.box.xMm, -700, 1e-6);
  EXPECT_EQ(p.label, 2);
  EXPECT_NEAR(furniturePoseAt(s, 0, 9).box.xMm, -700, 1e-6);
  EXPECT_EQ(furniturePoseAt(s, 0, 9).label, 0);
}

}  // namespace
}  // namespace corvane::scene
