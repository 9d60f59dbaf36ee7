// The renderer's geometry against independent arithmetic: OpenNI-style back projection of rendered
// depth must land on the scene's true surfaces, labels must cover exactly the person's pixels, and the
// reported truth must match the labels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "FurnitureMotion.h"
#include "SceneFixtures.h"
#include "SceneRenderer.h"
#include "SensorGeometry.h"

namespace corvane::scene {
namespace {

using test::emptyRoom;
using test::standingPerson;

constexpr double kPi = 3.14159265358979323846;

struct Frame {
  std::vector<uint16_t> depth = std::vector<uint16_t>(kFramePixels);
  std::vector<uint16_t> labels = std::vector<uint16_t>(kFramePixels);
  FrameTruth truth;
};

Frame render(const Scene& scene, uint32_t frameIndex = 0) {
  Frame f;
  f.truth = renderFrame(scene, frameIndex, f.depth.data(), f.labels.data());
  return f;
}

// Sensor coordinates of a world point, worked out by hand for a sensor with no yaw.
Vec3 sensorPointByHand(const SensorPose& s, Vec3 w) {
  const double t = s.tiltDownDeg * kPi / 180.0;
  const Vec3 d{w.x - s.xMm, w.y - s.heightMm, w.z - s.zMm};
  return {d.x, d.y * std::cos(t) + d.z * std::sin(t), -d.y * std::sin(t) + d.z * std::cos(t)};
}

TEST(SensorGeometry, ProjectionRoundTripsAndMatchesTheFieldOfView) {
  const Vec3 p = projectiveToRealWorld(640, 240, 1000);
  EXPECT_NEAR(p.x, 1000 * std::tan(kHorizontalFovRad / 2), 1e-9);
  EXPECT_NEAR(p.y, 0, 1e-9);
  const Vec3 q = projectiveToRealWorld(320, 0, 2000);
  EXPECT_NEAR(q.y, 2000 * std::tan(kVerticalFovRad / 2), 1e-9);
  const Vec3 back = realWorldToProjective(projectiveToRealWorld(123.5, 321.25, 3456));
  EXPECT_NEAR(back.x, 123.5, 1e-9);
  EXPECT_NEAR(back.y, 321.25, 1e-9);
  EXPECT_NEAR(back.z, 3456, 1e-9);
}

TEST(Camera, YawTurnsTheViewRightAndTiltTurnsItDown) {
  // Turned right by 90 degrees the sensor looks along +x, and its right is -z.
  const Camera turned(SensorPose{100, 200, 1500, 0, 90});
  const Vec3 ahead = turned.toSensor({1100, 1500, 200});
  EXPECT_NEAR(ahead.x, 0, 1e-9);
  EXPECT_NEAR(ahead.y, 0, 1e-9);
  EXPECT_NEAR(ahead.z, 1000, 1e-9);
  const Vec3 right = turned.toSensor({100, 1500, -800});
  EXPECT_NEAR(right.x, 1000, 1e-9);
  EXPECT_NEAR(right.z, 0, 1e-9);
  const Vec3 up = turned.toSensor({100, 2500, 200});
  EXPECT_NEAR(up.y, 1000, 1e-9);
  // Tilted down by 30 degrees, a point straight below is at 60 degrees from the view axis.
  const Camera tilted(SensorPose{0, 0, 2000, 30, 0});
  const Vec3 below = tilted.toSensor({0, 0, 0});
  EXPECT_NEAR(below.z, 2000 * std::sin(30 * kPi / 180), 1e-9);
  EXPECT_NEAR(below.y, -2000 * std::cos(30 * kPi / 180), 1e-9);
}

TEST(TrueFloorPlane, MatchesTheSensorPose) {
  Scene s = emptyRoom();
  const Plane floor = trueFloorPlane(s);
  const double t = 25 * kPi / 180;
  EXPECT_NEAR(floor.normal.x, 0, 1e-12);
  EXPECT_NEAR(floor.normal.y, std::cos(t), 1e-12);
  EXPECT_NEAR(floor.normal.z, -std::sin(t), 1e-12);
  // The sensor is 2.5 m above the plane.
  EXPECT_NEAR(signedDistance(floor, {0, 0, 0}), 2500, 1e-9);
  s.sensor.tiltDownDeg = 0;
  const Plane level = trueFloorPlane(s);
  EXPECT_NEAR(level.normal.y, 1, 1e-12);
  EXPECT_NEAR(level.point.y, -2500, 1e-9);
}

// Room depth against a brute-force nearest exit through the six faces, for several poses, including
// yawed ones and one looking into a corner.
TEST(Renderer, RoomDepthIsTheNearestFaceAtEveryPixel) {
  const SensorPose poses[] = {
      {0, 0, 2500, 25, 0},   {500, 1000, 1200, 0, 0},       {-1000, 2000, 2000, 20, 35},
      {2500, 7500, 2800, 40, -150}, {300, 500, 2000, 30, 20, 10}, {0, 0, 500, 0, 0, -10}};
  for (const SensorPose& pose : poses) {
    Scene s = emptyRoom();
    s.sensor = pose;
    s.noise.maxRangeMm = 65535;
    SceneRenderer renderer(s);
    Frame f;
    renderer.render(0, f.depth.data(), f.labels.data());
    const Camera camera(pose);
    const Vec3 faceNormals[6] = {{0, -1, 0}, {0, 1, 0}, {-1, 0, 0}, {1, 0, 0}, {0, 0, -1}, {0, 0, 1}};
    const double offsets[6] = {0, s.room.ceilingMm, -s.room.xMinMm, s.room.xMaxMm, -s.room.zMinMm, s.room.zMaxMm};
    const Vec3 origin{pose.xMm, pose.heightMm, pose.zMm};
    double worst = 0;
    for (int v = 0; v < kFrameHeight; v += 3) {
      for (int u = 0; u < kFrameWidth; u += 3) {
        const Vec3 d = pixelRay(u, v);
        double nearest = std::numeric_limits<double>::infinity();
        for (int k = 0; k < 6; ++k) {
          const Vec3 n = camera.directionToSensor(faceNormals[k]);
          const double along = dot(n, d);
          if (along > 0) nearest = std::min(nearest, (offsets[k] - dot(faceNormals[k], origin)) / along);
        }
        worst = std::max(worst, std::fabs(renderer.idealDepthMm()[v * kFrameWidth + u] - nearest) / nearest);
      }
    }
    EXPECT_LT(worst, 1e-5) << "pose tilt " << pose.tiltDownDeg << " yaw " << pose.yawDeg << " roll " << pose.rollDeg;
  }
}

TEST(TrueFloorPlane, TiltsSidewaysWithTheRoll) {
  Scene s = emptyRoom();
  s.sensor = {0, 0, 1500, 0, 0, 10};
  const Plane floor = trueFloorPlane(s);
  // The right side down: the floor's normal leans towards the sensor's left.
  EXPECT_NEAR(floor.normal.x, -std::sin(10 * kPi / 180), 1e-12);
  EXPECT_NEAR(floor.normal.y, std::cos(10 * kPi / 180), 1e-12);
  EXPECT_NEAR(floor.normal.z, 0, 1e-12);
  EXPECT_NEAR(signedDistance(floor, {0, 0, 0}), 1500, 1e-9);
  // Rolled, a tilted sensor keeps its tilt: the normal's angle to the view axis does not change.
  s.sensor = {0, 0, 2500, 60, 0, 10};
  EXPECT_NEAR(trueFloorPlane(s).normal.z, -std::sin(60 * kPi / 180), 1e-12);
}

// Tolerance: depth is rounded to whole millimetres, which moves a point by at most 0.5 mm along its
// ray, so a back-projected floor point lies within 0.5 mm of the plane.
class FloorPixels : public ::testing::TestWithParam<SensorPose> {};

TEST_P(FloorPixels, BackProjectOntoTheTrueFloor) {
  Scene s = emptyRoom();
  s.sensor = GetParam();
  s.room.ceilingMm = std::max(s.room.ceilingMm, s.sensor.heightMm + 500);
  const Frame f = render(s);
  const Plane floor = trueFloorPlane(s);
  int floorPixels = 0;
  for (int v = 0; v < kFrameHeight; ++v) {
    for (int u = 0; u < kFrameWidth; ++u) {
      const uint16_t z = f.depth[v * kFrameWidth + u];
      if (z == 0) continue;
      const Vec3 p = projectiveToRealWorld(u, v, z);
      const double distance = signedDistance(floor, p);
      // Walls stand on the floor, so every reading is on or above it.
      EXPECT_GT(distance, -0.51) << u << "," << v;
      if (std::fabs(distance) < 0.51) ++floorPixels;
    }
  }
  // The bottom rows see the floor, all along the middle column.
  EXPECT_GT(floorPixels, kFrameWidth * 50);
  const int u = kFrameWidth / 2;
  const Vec3 p = projectiveToRealWorld(u, kFrameHeight - 1, f.depth[(kFrameHeight - 1) * kFrameWidth + u]);
  EXPECT_NEAR(signedDistance(floor, p), 0, 0.51);
}

// The default test room's pose, then the mounts the people module must cope with: level and low, 60
// degrees down, 4 m up, and rolled by 10 degrees either way.
INSTANTIATE_TEST_SUITE_P(Mounts, FloorPixels,
                         ::testing::Values(SensorPose{0, 0, 2500, 25, 0}, SensorPose{0, 0, 500, 0, 0},
                                           SensorPose{0, 0, 2500, 60, 0}, SensorPose{0, 0, 4000, 45, 0},
                                           SensorPose{0, 0, 2500, 25, 0, 10}, SensorPose{0, 0, 1200, 5, 0, -10}));

// Tolerance: no part of the body is farther than 0.18 of its height from its vertical axis (the hands
// hang at 0.15 with a radius of 0.028), plus the 0.5 mm of rounding.
TEST(Renderer, PersonPixelsBackProjectOntoTheBodyAtItsTruePosition) {
  Scene s = emptyRoom();
  const double height = 1750, x = 400, z = 3500;
  s.people.push_back(standingPerson(x, z, height));
  const Frame f = render(s);
  ASSERT_EQ(f.truth.people.size(), 1u);
  const PersonTruth& t = f.truth.people[0];
  EXPECT_EQ(t.label, 1);
  const Vec3 expected = sensorPointByHand(s.sensor, {x, 0, z});
  EXPECT_NEAR(t.floorPositionMm.x, expected.x, 1e-6);
  EXPECT_NEAR(t.floorPositionMm.y, expected.y, 1e-6);
  EXPECT_NEAR(t.floorPositionMm.z, expected.z, 1e-6);

  const Camera camera(s.sensor);
  const Plane floor = trueFloorPlane(s);
  const Vec3 axisFoot = t.floorPositionMm;
  double highest = 0, lowest = height;
  double sumX = 0;
  for (int v = 0; v < kFrameHeight; ++v) {
    for (int u = 0; u < kFrameWidth; ++u) {
      const std::size_t i = v * kFrameWidth + u;
      if (f.labels[i] != 1) continue;
      const Vec3 p = projectiveToRealWorld(u, v, f.depth[i]);
      const double above = signedDistance(floor, p);
      const Vec3 offAxis = (p - axisFoot) - above * floor.normal;
      EXPECT_LE(length(offAxis), 0.18 * height + 0.5) << u << "," << v;
      highest = std::max(highest, above);
      lowest = std::min(lowest, above);
      sumX += p.x;
    }
  }
  EXPECT_NEAR(highest, height, 15);  // the top of the head, seen from above at an angle
  EXPECT_LT(lowest, 40);             // the feet reach the floor
  // The body is symmetric about its axis and faces the sensor.
  EXPECT_NEAR(sumX / t.pixelCount, axisFoot.x, 30);
}

// The person's labels are exactly the pixels where the person changes the depth of the empty room.
TEST(Renderer, LabelsCoverExactlyThePixelsThePersonChanges) {
  for (bool noise : {false, true}) {
    Scene s = emptyRoom();
    s.noise.enabled = noise;
    s.noise.edgeHoleProbability = 0.4;
    SceneRenderer empty(s);
    s.people.push_back(standingPerson(-300, 3000, 1650));
    SceneRenderer withPerson(s);
    Frame a, b;
    empty.render(0, a.depth.data(), a.labels.data());
    withPerson.render(0, b.depth.data(), b.labels.data());
    int labelled = 0;
    for (std::size_t i = 0; i < kFramePixels; ++i) {
      const bool person = std::fabs(withPerson.idealDepthMm()[i] - empty.idealDepthMm()[i]) > 0;
      ASSERT_EQ(b.labels[i] == 1, person && b.depth[i] != 0) << "pixel " << i << " noise " << noise;
      labelled += b.labels[i] == 1;
      EXPECT_EQ(a.labels[i], 0);
    }
    EXPECT_GT(labelled, 5000);
  }
}

TEST(Renderer, TruthCountsAndBoundsMatchTheLabels) {
  Scene s = emptyRoom();
  s.noise.enabled = true;
  s.people.push_back(standingPerson(-800, 3200, 1800));
  s.people.push_back(standingPerson(900, 4500, 1200));
  s.people.push_back(standingPerson(9000, 4000, 1700));  // beyond the wall: never visible
  const Frame f = render(s, 5);
  ASSERT_EQ(f.truth.people.size(), 2u);
  for (const PersonTruth& t : f.truth.people) {
    uint32_t count = 0;
    int minU = kFrameWidth, maxU = -1, minV = kFrameHeight, maxV = -1;
    for (int v = 0; v < kFrameHeight; ++v) {
      for (int u = 0; u < kFrameWidth; ++u) {
        if (f.labels[v * kFrameWidth + u] != t.label) continue;
        ++count;
        minU = std::min(minU, u);
        maxU = std::max(maxU, u);
        minV = std::min(minV, v);
        maxV = std::max(maxV, v);
      }
    }
    EXPECT_EQ(t.pixelCount, count);
    EXPECT_EQ(t.minColumn, minU);
    EXPECT_EQ(t.maxColumn, maxU);
    EXPECT_EQ(t.minRow, minV);
    EXPECT_EQ(t.maxRow, maxV);
  }
  EXPECT_EQ(f.truth.people[0].label, 1);
  EXPECT_EQ(f.truth.people[1].label, 2);
  // The nearer, taller person covers more of the frame.
  EXPECT_GT(f.truth.people[0].pixelCount, 2 * f.truth.people[1].pixelCount);
  EXPECT_EQ(groundTruth(s, 5).people.size(), 2u);
}

TEST(Renderer, APersonBehindAnotherIsPartlyHidden) {
  Scene s = emptyRoom();
  s.people.push_back(standingPerson(0, 4500, 1750));
  const uint32_t alone = render(s).truth.people.at(0).pixelCount;
  s.people.insert(s.people.begin(), standingPerson(0, 3000, 1750));
  const Frame f = render(s);
  ASSERT_EQ(f.truth.people.size(), 2u);
  EXPECT_EQ(f.truth.people[1].label, 2);
  EXPECT_LT(f.truth.people[1].pixelCount, alone / 2);
}

TEST(Renderer, FurnitureTopIsAtItsHeight) {
  Scene s = emptyRoom();
  FurnitureBox table;
  table.xMm = 0;
  table.zMm = 3500;
  table.widthMm = 1200;
  table.depthMm = 800;
  table.heightMm = 50;
  table.bottomMm = 700;  // a table top 0.7 m up
  s.furniture.push_back(table);
  const Frame f = render(s);
  const Plane floor = trueFloorPlane(s);
  // The pixel at the projection of the top's centre sees the top.
  const Vec3 topCentre = realWorldToProjective(sensorPointByHand(s.sensor, {0, 750, 3500}));
  const int u = static_cast<int>(std::lround(topCentre.x)), v = static_cast<int>(std::lround(topCentre.y));
  const Vec3 p = projectiveToRealWorld(u, v, f.depth[v * kFrameWidth + u]);
  EXPECT_NEAR(signedDistance(floor, p), 750, 1.0);
  EXPECT_EQ(f.labels[v * kFrameWidth + u], 0);
}

TEST(Renderer, SameSceneAndFrameGiveTheSameFrame) {
  Scene s = emptyRoom();
  s.noise.enabled = true;
  s.people.push_back(standingPerson(0, 3000, 1700));
  const Frame a = render(s, 7), b = render(s, 7), c = render(s, 8);
  EXPECT_EQ(a.depth, b.depth);
  EXPECT_EQ(a.labels, b.labels);
  EXPECT_NE(a.depth, c.depth);
  s.seed = 2;
  EXPECT_NE(render(s, 7).depth, a.depth);
}

// The height above the true floor of what pixel (u, v) shows.
double heightAt(const Scene& s, const Frame& f, int u, int v) {
  return signedDistance(trueFloorPlane(s), projectiveToRealWorld(u, v, f.depth[v * kFrameWidth + u]));
}

// The pixel showing a world point.
std::pair<int, int> pixelOf(const Scene& s, Vec3 world) {
  const Vec3 p = realWorldToProjective(Camera(s.sensor).toSensor(world));
  return {static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.y))};
}

TEST(Renderer, AMovingBoxIsDrawnWhereItsKeysPutIt) {
  Scene s = emptyRoom();
  FurnitureBox chair;
  chair.widthMm = chair.depthMm = 450;
  chair.heightMm = 900;
  chair.keys = {{0, -1000, 3500, 0}, {2, 1000, 3500, 0}};
  s.furniture.push_back(chair);
  const auto [ua, va] = pixelOf(s, {-1000, 900, 3500});
  const auto [ub, vb] = pixelOf(s, {1000, 900, 3500});
  const Frame start = render(s, 0), end = render(s, 60);
  EXPECT_NEAR(heightAt(s, start, ua, va), 900, 1);
  EXPECT_LT(heightAt(s, start, ub, vb), 1);
  EXPECT_LT(heightAt(s, end, ua, va), 1);
  EXPECT_NEAR(heightAt(s, end, ub, vb), 900, 1);
  EXPECT_EQ(start.labels[va * kFrameWidth + ua], 0);
}

// The box a person carries is that person's in the labels and the truth while held, and nobody's
// once set down.
TEST(Renderer, AHeldBoxIsLabelledAsItsHolder) {
  Scene s = emptyRoom();
  Person p;
  p.speedMmPerS = 1000;
  p.path = {{-1500, 3500, 1}, {500, 3500, 1}, {1500, 3500}};
  s.people.push_back(p);
  FurnitureBox box;
  box.xMm = -1100;  // 400 mm ahead of the carrier, who faces +x
  box.zMm = 3500;
  box.widthMm = box.depthMm = 350;
  box.heightMm = 300;
  box.holds = {{0, 0.5, 3.5, 600}};
  s.furniture.push_back(box);
  Scene bare = s;
  bare.furniture.clear();
  for (const uint32_t frame : {6u, 60u, 120u}) {
    const Frame with = render(s, frame), without = render(bare, frame);
    const Vec3 at = furniturePoseAt(s, 0, frameTimeS(frame)).box.xMm * Vec3{1, 0, 0} + Vec3{0, 0, 3500};
    const bool held = frame == 60;
    const auto [u, v] = pixelOf(s, at + Vec3{0, held ? 900.0 : 300.0, 0});  // the box's top
    ASSERT_LT(heightAt(s, without, u, v), held ? 800 : 200) << "the person covers the box's top in frame " << frame;
    EXPECT_NEAR(heightAt(s, with, u, v), held ? 900 : 300, 5) << frame;
    EXPECT_EQ(with.labels[v * kFrameWidth + u], held ? 1 : 0) << frame;
    const uint32_t person = with.truth.people.at(0).pixelCount, alone = without.truth.people.at(0).pixelCount;
    if (held) {
      EXPECT_GT(person, alone) << frame;
    } else {
      EXPECT_LE(person, alone) << frame;
    }
  }
}

// Leaning back by 15 degrees about the feet, the head moves back and down; the feet stay put.
TEST(Renderer, ALeaningPersonTiltsAboutTheFeet) {
  Scene s = emptyRoom();
  Person p = standingPerson(0, 3500, 1800);
  p.facingDeg = 90;  // side on, so the lean shows across the image
  p.leanDeg = 15;
  s.people.push_back(p);
  const Frame f = render(s);
  const Plane floor = trueFloorPlane(s);
  double highest = 0, xAtHighest = 0, lowestX = 0, lowest = 1e9;
  for (int v = 0; v < kFrameHeight; ++v) {
    for (int u = 0; u < kFrameWidth; ++u) {
      const std::size_t i = v * kFrameWidth + u;
      if (f.labels[i] != 1) continue;
      const Vec3 q = projectiveToRealWorld(u, v, f.depth[i]);
      const double above = signedDistance(floor, q);
      if (above > highest) {
        highest = above;
        xAtHighest = q.x;
      }
      if (above < lowest) {
        lowest = above;
        lowestX = q.x;
      }
    }
  }
  const double lean = 15 * kPi / 180;
  // The head's top: its centre 0.935 of the height up the tilted body, plus about its radius.
  EXPECT_NEAR(highest, 1800 * (0.935 * std::cos(lean) + 0.065), 25);
  // Facing +x and leaning back, the head is towards -x.
  EXPECT_NEAR(xAtHighest, -1800 * 0.935 * std::sin(lean), 40);
  EXPECT_LT(lowest, 40);
  EXPECT_NEAR(lowestX, 0, 120);
}

TEST(Renderer, AStartTimeShowsTheSceneFromThen) {
  Scene s = emptyRoom();
  Person p;
  p.path = {{-2000, 3500}, {2000, 3500}};
  s.people.push_back(p);
  Scene later = s;
  later.startS = 2;
  const Frame a = render(s, 60), b = render(later, 0);
  EXPECT_EQ(a.depth, b.depth);
  EXPECT_EQ(a.labels, b.labels);
  ASSERT_EQ(b.truth.people.size(), 1u);
  EXPECT_NEAR(b.truth.people[0].floorPositionMm.x, a.truth.people[0].floorPositionMm.x, 1e-9);
}

}  // namespace
}  // namespace corvane::scene
