// The renderer's geometry against independent arithmetic: OpenNI-style back projection of rendered
// depth must land on the scene's true surfaces, labels must cover exactly the person's pixels, and the
// reported truth must match the labels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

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
      {0, 0, 2500, 25, 0}, {500, 1000, 1200, 0, 0}, {-1000, 2000, 2000, 20, 35}, {2500, 7500, 2800, 40, -150}};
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
    EXPECT_LT(worst, 1e-5) << "pose tilt " << pose.tiltDownDeg << " yaw " << pose.yawDeg;
  }
}

// Tolerance: depth is rounded to whole millimetres, which moves a point by at most 0.5 mm along its
// ray, so a back-projected floor point lies within 0.5 mm of the plane.
TEST(Renderer, FloorPixelsBackProjectOntoTheTrueFloor) {
  const Scene s = emptyRoom();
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
  // The bottom rows all see the floor.
  EXPECT_GT(floorPixels, kFrameWidth * 100);
  for (int u = 0; u < kFrameWidth; ++u) {
    const Vec3 p = projectiveToRealWorld(u, kFrameHeight - 1, f.depth[(kFrameHeight - 1) * kFrameWidth + u]);
    EXPECT_NEAR(signedDistance(floor, p), 0, 0.51);
  }
}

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

}  // namespace
}  // namespace corvane::scene
