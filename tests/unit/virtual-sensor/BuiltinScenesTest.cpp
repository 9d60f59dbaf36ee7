// The built-in scenes: each one parses, and each shows what its name promises.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <vector>

#include "BodyModel.h"
#include "BuiltinScenes.h"
#include "FurnitureMotion.h"
#include "SceneFixtures.h"
#include "SceneRenderer.h"

namespace corvane::scene {
namespace {

constexpr double kPi = 3.14159265358979323846;
// Frames apart at which the scenes are sampled: often enough to catch every moment the checks look
// for, which all last for seconds.
constexpr uint32_t kSampleStep = 10;

const char* const kSuite[] = {"against-wall", "behind-furniture", "box-and-table", "carry-box", "chair-pushed", "child-beside-adult", "close-abreast", "close-queue", "corridor-five-standing", "demo", "door-swinging", "empty-room", "far-7m", "fast-walker", "floor-strip", "group-2", "group-3", "group-4", "group-5", "group-6", "heights", "hidden-behind", "high-4m", "leaving-edge", "level-sensor", "low-500mm", "low-steep", "moving-at-start", "near-500mm", "one-walker", "rolled-10", "sixteen-people", "standing-at-start", "standing-still", "steep-above", "tilted-20", "tilted-60", "touching-shoulders"};

Scene load(const std::string& name) {
  auto scene = loadBuiltinScene(name);
  EXPECT_TRUE(scene) << scene.error();
  return scene ? *scene : Scene{};
}

// Calls check(frameIndex, truth, labels) on sampled frames of the scene.
void forSampledFrames(const Scene& scene,
                      const std::function<void(uint32_t, const FrameTruth&, const std::vector<uint16_t>&)>& check) {
  SceneRenderer renderer(scene);
  std::vector<uint16_t> depth(kFramePixels), labels(kFramePixels);
  for (uint32_t f = 0; f < scene.lengthFrames; f += kSampleStep)
    check(f, renderer.render(f, depth.data(), labels.data()), labels);
}

std::size_t mostVisibleAtOnce(const Scene& scene) {
  std::size_t most = 0;
  forSampledFrames(scene, [&](uint32_t, const FrameTruth& t, const std::vector<uint16_t>&) {
    most = std::max(most, t.people.size());
  });
  return most;
}

double tiltFromFloorNormalDeg(const Scene& scene) { return std::acos(trueFloorPlane(scene).normal.y) * 180 / kPi; }

TEST(BuiltinScenes, TheWholeSuiteIsBuiltInAndParses) {
  const auto names = builtinSceneNames();
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  EXPECT_EQ(names, std::vector<std::string>(std::begin(kSuite), std::end(kSuite)));
  for (const auto& name : names) {
    auto scene = loadBuiltinScene(name);
    ASSERT_TRUE(scene) << scene.error();
    EXPECT_EQ(scene->name, name);
    EXPECT_FALSE(scene->description.empty()) << name;
  }
}

class EveryBuiltinScene : public ::testing::TestWithParam<std::string> {};

// The scenes whose people are in view from the first frame to the last; in every other scene people
// walk into an empty view and leave it empty again, so that each entry and exit is scored.
const std::set<std::string> kPeopleThroughout = {"corridor-five-standing", "moving-at-start", "standing-at-start"};

TEST_P(EveryBuiltinScene, ShowsEveryPersonAndStartsAndEndsAsItSays) {
  const Scene scene = load(GetParam());
  std::set<uint16_t> seen;
  forSampledFrames(scene, [&](uint32_t, const FrameTruth& t, const std::vector<uint16_t>&) {
    for (const auto& p : t.people) seen.insert(p.label);
  });
  EXPECT_EQ(seen.size(), scene.people.size()) << "someone is never seen";
  const bool throughout = kPeopleThroughout.count(GetParam()) > 0;
  EXPECT_EQ(groundTruth(scene, 0).people.empty(), !throughout);
  EXPECT_EQ(groundTruth(scene, scene.lengthFrames - 1).people.empty(), !throughout);
}

// How far a point on the floor lies outside a piece of furniture's footprint (negative inside).
double distanceOutside(const FurnitureBox& box, const Vec3& groundMm) {
  const double yaw = box.yawDeg * kPi / 180;
  const double dx = groundMm.x - box.xMm, dz = groundMm.z - box.zMm;
  const double across = std::fabs(std::cos(yaw) * dx - std::sin(yaw) * dz) - box.widthMm / 2;
  const double along = std::fabs(std::sin(yaw) * dx + std::cos(yaw) * dz) - box.depthMm / 2;
  return std::hypot(std::max(across, 0.0), std::max(along, 0.0)) + std::min(std::max(across, along), 0.0);
}

// How far the body's core (head, torso and shoulders: what cannot move out of the way) reaches from
// its centre along the horizontal unit direction d: the largest of the shapes' support values.
double coreReachMm(const Body& body, const Vec3& centre, const Vec3& d) {
  double reach = 0;
  for (const Ellipsoid& e : body.ellipsoids) {
    double sum = 0;
    for (int k = 0; k < 3; ++k) sum += std::pow(e.radii[k] * dot(e.axes[k], d), 2);
    reach = std::max(reach, dot(e.center - centre, d) + std::sqrt(sum));
  }
  const Capsule& shoulders = body.capsules[1];
  return std::max(reach, std::max(dot(shoulders.a - centre, d), dot(shoulders.b - centre, d)) + shoulders.radius);
}


// People are solid: a scene where two walk through each other, through a sofa or through a wall
// scores the people module on something no depth sensor can see.
// - Two people's cores may touch but not overlap along the line between them: shoulder to shoulder
//   that is 0.26 of their mean height apart, one behind the other 0.12, a child beside an adult less.
//   Arms and swinging legs are not checked: real people move them out of each other's way.
// - A body's centre stays 150 mm from the footprint of anything it does not hold: half the depth of a
//   torso and some room.
// - No body's core reaches beyond a wall, so a person pressed against a wall or leaning on one
//   touches it and no more. A swinging foot or an arm may brush a wall as people step up to it.
// Returns the first fault found, e.g. "a and b in frame 12", or nothing when the scene is solid.
std::string solidityFault(const Scene& scene) {
  // Clothes give a little where two people touch.
  constexpr double kTouchMm = 5;
  constexpr double kMinClearanceMm = 150;
  const Room& room = scene.room;
  const struct {
    Vec3 normal;
    double offset;
    const char* name;
  } walls[4] = {{{-1, 0, 0}, -room.xMinMm, "left wall"},
                {{1, 0, 0}, room.xMaxMm, "right wall"},
                {{0, 0, -1}, -room.zMinMm, "near wall"},
                {{0, 0, 1}, room.zMaxMm, "far wall"}};
  for (uint32_t f = 0; f < scene.lengthFrames; ++f) {
    const double t = sceneTimeS(scene, f);
    const std::string inFrame = " in frame " + std::to_string(f);
    struct At {
      std::size_t index;
      Vec3 ground;
      Body body;
    };
    std::vector<At> at;
    for (std::size_t k = 0; k < scene.people.size(); ++k) {
      const PersonPose pose = personPoseAt(scene.people[k], scene.sensor, t);
      if (pose.present) at.push_back({k, pose.groundMm, bodyAt(scene.people[k], pose)});
    }
    std::vector<FurniturePose> boxes;
    for (std::size_t k = 0; k < scene.furniture.size(); ++k) boxes.push_back(furniturePoseAt(scene, k, t));
    for (std::size_t a = 0; a < at.size(); ++a) {
      const std::string& name = scene.people[at[a].index].name;
      for (std::size_t b = a + 1; b < at.size(); ++b) {
        const Vec3 apart = at[b].ground - at[a].ground;
        const double distance = std::hypot(apart.x, apart.z);
        const std::string pair = name + " and " + scene.people[at[b].index].name + inFrame;
        if (distance < 1) return pair;
        const Vec3 d = (1.0 / distance) * Vec3{apart.x, 0, apart.z};
        const double reach = coreReachMm(at[a].body, at[a].ground, d) + coreReachMm(at[b].body, at[b].ground, -1.0 * d);
        if (distance < reach - kTouchMm) return pair;
      }
      for (std::size_t k = 0; k < boxes.size(); ++k) {
        if (!boxes[k].present || boxes[k].label == at[a].index + 1) continue;
        if (distanceOutside(boxes[k].box, at[a].ground) < kMinClearanceMm) {
          return name + " and the " + scene.furniture[k].name + inFrame;
        }
      }
      for (const auto& wall : walls) {
        // The reach from the floor point below the room's origin is how far along the normal it goes.
        if (coreReachMm(at[a].body, Vec3{}, wall.normal) > wall.offset) return name + " and the " + wall.name + inFrame;
      }
    }
  }
  return {};
}

TEST_P(EveryBuiltinScene, NobodyWalksThroughSomeoneElseTheFurnitureOrAWall) {
  EXPECT_EQ(solidityFault(load(GetParam())), "");
}

struct SolidityCase {
  const char* what;
  std::function<void(Scene&)> arrange;
  const char* fault;  // "" when solid
};

Person named(Person p, const char* name) {
  p.name = name;
  return p;
}

// The check itself, on a still frame of two people or one person by a box or a wall. People face
// -z, towards the sensor, so along x is side by side and along z one behind the other.
TEST(SolidPeople, TheCheckFindsEveryKindOfOverlapAndAllowsContact) {
  using test::standingPerson;
  const auto pair = [](double dxMm, double dzMm, double secondHeightMm) {
    return [=](Scene& s) {
      s.people = {named(standingPerson(0, 3000, 1750), "a"), named(standingPerson(dxMm, 3000 + dzMm, secondHeightMm), "b")};
      for (Person& p : s.people) p.facingDeg = 180;
    };
  };
  const auto byBox = [](double gapMm, bool held) {
    return [=](Scene& s) {
      s.people = {named(standingPerson(0, 3000, 1750), "a")};
      FurnitureBox box;
      box.name = "box";
      box.xMm = 0;
      box.zMm = 3000 + 200 + gapMm;  // its near side gapMm beyond the person's centre
      box.widthMm = box.depthMm = 400;
      box.heightMm = 300;
      if (held) box.holds = {{0, 0, 10}};
      s.furniture = {box};
    };
  };
  const auto byWall = [](double centreToWallMm, double leanDeg) {
    return [=](Scene& s) {
      Person p = named(standingPerson(0, s.room.zMaxMm - centreToWallMm, 1700), "a");
      p.leanDeg = leanDeg;
      p.facingDeg = 180;  // back to the far wall
      s.people = {p};
    };
  };
  const SolidityCase cases[] = {
      {"side by side, shoulders touching", pair(0.26 * 1750, 0, 1750), ""},
      {"side by side, shoulders through each other", pair(400, 0, 1750), "a and b in frame 0"},
      {"one behind the other at 350 mm", pair(0, 350, 1750), ""},
      {"one behind the other at 150 mm", pair(0, 150, 1750), "a and b in frame 0"},
      {"a 1 m child beside a 1.75 m adult at 360 mm", pair(360, 0, 1000), ""},
      {"a 1 m child beside a 1.75 m adult at 340 mm", pair(340, 0, 1000), "a and b in frame 0"},
      {"on the same spot", pair(0, 0, 1750), "a and b in frame 0"},
      {"150 mm from a box", byBox(150, false), ""},
      {"100 mm from a box", byBox(100, false), "a and the box in frame 0"},
      {"holding the box", byBox(100, true), ""},
      {"back pressed against the wall", byWall(0.06 * 1700, 0), ""},
      {"back 10 mm into the wall", byWall(0.06 * 1700 - 10, 0), "a and the far wall in frame 0"},
      {"leaning back where standing up fits", byWall(0.06 * 1700, 10), "a and the far wall in frame 0"},
  };
  for (const SolidityCase& c : cases) {
    Scene s = test::emptyRoom();
    s.lengthFrames = 1;
    c.arrange(s);
    EXPECT_EQ(solidityFault(s), c.fault) << c.what;
  }
}

INSTANTIATE_TEST_SUITE_P(Scenes, EveryBuiltinScene, ::testing::ValuesIn(builtinSceneNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           std::string name = info.param;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

TEST(BuiltinScenes, DemoIsALoopingRoomWithPeopleOfDifferentHeights) {
  const Scene demo = load("demo");
  EXPECT_TRUE(demo.loop);
  EXPECT_NEAR(demo.sensor.heightMm, 2500, 100);
  EXPECT_GT(demo.sensor.tiltDownDeg, 10);
  EXPECT_FALSE(demo.furniture.empty());
  std::set<double> heights;
  for (const auto& p : demo.people) heights.insert(p.heightMm);
  EXPECT_GE(heights.size(), 4u);
  // Someone stands still in view for a while.
  bool standing = false;
  for (const auto& p : demo.people) {
    for (const auto& w : p.path) standing |= w.pauseS >= 5 && std::fabs(w.xMm) < 2000;
  }
  EXPECT_TRUE(standing);
  // Two people pass within 0.6 m of each other.
  double closest = 1e9;
  for (uint32_t f = 0; f < demo.lengthFrames; f += 3) {
    std::vector<Vec3> at;
    for (const auto& p : demo.people) {
      const PersonPose pose = personPoseAt(p, demo.sensor, frameTimeS(f));
      if (pose.present) at.push_back(pose.groundMm);
    }
    for (std::size_t a = 0; a < at.size(); ++a) {
      for (std::size_t b = a + 1; b < at.size(); ++b) closest = std::min(closest, length(at[a] - at[b]));
    }
  }
  EXPECT_LT(closest, 600);
  EXPECT_GE(mostVisibleAtOnce(demo), 3u);
}

TEST(BuiltinScenes, EmptyRoomHasFurnitureAndNobody) {
  const Scene scene = load("empty-room");
  EXPECT_TRUE(scene.people.empty());
  EXPECT_GE(scene.furniture.size(), 2u);
  forSampledFrames(scene, [&](uint32_t f, const FrameTruth& t, const std::vector<uint16_t>& labels) {
    EXPECT_TRUE(t.people.empty()) << f;
    EXPECT_EQ(std::count(labels.begin(), labels.end(), 0), static_cast<long>(kFramePixels)) << f;
  });
}

TEST(BuiltinScenes, GroupsOfTwoToSixAreAllInViewAtOnce) {
  EXPECT_EQ(load("one-walker").people.size(), 1u);
  for (std::size_t n = 2; n <= 6; ++n) {
    const Scene scene = load("group-" + std::to_string(n));
    EXPECT_EQ(scene.people.size(), n);
    EXPECT_EQ(mostVisibleAtOnce(scene), n) << "group-" << n;
  }
  const Scene sixteen = load("sixteen-people");
  EXPECT_EQ(sixteen.people.size(), 16u);
  EXPECT_EQ(mostVisibleAtOnce(sixteen), 16u);
}

TEST(BuiltinScenes, StandingStillLastsTenSecondsInView) {
  const Scene scene = load("standing-still");
  ASSERT_EQ(scene.people.size(), 1u);
  const Person& p = scene.people[0];
  // Find the pause and check the person is there, unmoving and visible, throughout.
  double start = p.enterS;
  for (std::size_t i = 0; i + 1 < p.path.size() && p.path[i].pauseS < 10; ++i) {
    start += p.path[i].pauseS +
             std::hypot(p.path[i + 1].xMm - p.path[i].xMm, p.path[i + 1].zMm - p.path[i].zMm) / p.speedMmPerS;
  }
  const PersonPose first = personPoseAt(p, scene.sensor, start + 0.01);
  for (double t = start + 0.01; t < start + 10; t += 0.5) {
    const PersonPose pose = personPoseAt(p, scene.sensor, t);
    ASSERT_TRUE(pose.present) << t;
    EXPECT_EQ(pose.gaitAmplitude, 0) << t;
    EXPECT_NEAR(length(pose.groundMm - first.groundMm), 0, 1e-9) << t;
    EXPECT_EQ(groundTruth(scene, static_cast<uint32_t>(t * kFramesPerSecond)).people.size(), 1u) << t;
  }
}

TEST(BuiltinScenes, BehindFurnitureHidesMostOfAPerson) {
  Scene scene = load("behind-furniture");
  Scene bare = scene;
  bare.furniture.clear();
  // The fewest of a person's pixels the furniture leaves, as a share of what shows without it.
  double leastShare = 1;
  SceneRenderer with(scene), without(bare);
  std::vector<uint16_t> depth(kFramePixels), labels(kFramePixels);
  for (uint32_t f = 0; f < scene.lengthFrames; f += kSampleStep) {
    const FrameTruth a = with.render(f, depth.data(), labels.data());
    const FrameTruth b = without.render(f, depth.data(), labels.data());
    for (const auto& pb : b.people) {
      if (pb.pixelCount < 2000) continue;  // not wholly in view
      uint32_t shown = 0;
      for (const auto& pa : a.people) shown = pa.label == pb.label ? pa.pixelCount : shown;
      leastShare = std::min(leastShare, static_cast<double>(shown) / pb.pixelCount);
    }
  }
  EXPECT_GT(leastShare, 0.1);  // partly, not fully hidden
  EXPECT_LT(leastShare, 0.6);
}

TEST(BuiltinScenes, TouchingShouldersTouchInTheLabelMap) {
  const Scene scene = load("touching-shoulders");
  ASSERT_EQ(scene.people.size(), 2u);
  int touchingFrames = 0;
  forSampledFrames(scene, [&](uint32_t, const FrameTruth& t, const std::vector<uint16_t>& labels) {
    if (t.people.size() != 2) return;
    bool touching = false;
    for (std::size_t i = 0; i + 1 < kFramePixels && !touching; ++i) {
      touching = (labels[i] == 1 && labels[i + 1] == 2) || (labels[i] == 2 && labels[i + 1] == 1);
    }
    touchingFrames += touching;
  });
  EXPECT_GT(touchingFrames, 10);
}

TEST(BuiltinScenes, FastWalkerJogs) {
  const Scene scene = load("fast-walker");
  ASSERT_EQ(scene.people.size(), 1u);
  EXPECT_GE(scene.people[0].speedMmPerS, 2500);
}

TEST(BuiltinScenes, SensorPosesAreLevelAndTiltedTwentyDegrees) {
  EXPECT_NEAR(tiltFromFloorNormalDeg(load("level-sensor")), 0, 1e-9);
  EXPECT_NEAR(tiltFromFloorNormalDeg(load("tilted-20")), 20, 1e-9);
  EXPECT_GE(mostVisibleAtOnce(load("level-sensor")), 2u);
  EXPECT_GE(mostVisibleAtOnce(load("tilted-20")), 2u);
}

TEST(BuiltinScenes, HeightsRangeFromOnePointOneToTwoMetres) {
  const Scene scene = load("heights");
  double lowest = 1e9, highest = 0;
  for (const auto& p : scene.people) {
    lowest = std::min(lowest, p.heightMm);
    highest = std::max(highest, p.heightMm);
  }
  EXPECT_EQ(lowest, 1100);
  EXPECT_EQ(highest, 2000);
  EXPECT_GE(scene.people.size(), 5u);
}

// Sensor poses of the mount scenes: height, tilt and roll, mm and degrees.
struct Mount {
  const char* scene;
  double heightMm, tiltDownDeg, rollDeg;
};

class MountScene : public ::testing::TestWithParam<Mount> {};

TEST_P(MountScene, HasItsSensorPoseAndPeopleInView) {
  const Mount& m = GetParam();
  const Scene scene = load(m.scene);
  const Plane floor = trueFloorPlane(scene);
  EXPECT_NEAR(signedDistance(floor, {0, 0, 0}), m.heightMm, 1e-6) << m.scene;
  // Roll tips the floor's normal sideways in the sensor's frame; tilt tips it towards the view axis.
  EXPECT_NEAR(std::asin(-floor.normal.z) * 180 / kPi, m.tiltDownDeg, 1e-9) << m.scene;
  EXPECT_NEAR(std::atan2(-floor.normal.x, floor.normal.y) * 180 / kPi, m.rollDeg, 1e-9) << m.scene;
  EXPECT_GE(mostVisibleAtOnce(scene), 2u) << m.scene;
}

INSTANTIATE_TEST_SUITE_P(Mounts, MountScene,
                         ::testing::Values(Mount{"tilted-60", 2500, 60, 0}, Mount{"low-500mm", 500, 0, 0},
                                           Mount{"high-4m", 4000, 45, 0}, Mount{"rolled-10", 2200, 25, 10}),
                         [](const ::testing::TestParamInfo<Mount>& info) {
                           std::string name = info.param.scene;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

TEST(BuiltinScenes, StandingAtStartShowsTwoPeopleWhoNeverMove) {
  const Scene scene = load("standing-at-start");
  EXPECT_EQ(groundTruth(scene, 0).people.size(), 2u);
  for (const Person& p : scene.people) {
    const PersonPose first = personPoseAt(p, scene.sensor, 0);
    for (uint32_t f = 0; f < scene.lengthFrames; f += kSampleStep) {
      const PersonPose pose = personPoseAt(p, scene.sensor, sceneTimeS(scene, f));
      ASSERT_TRUE(pose.present);
      EXPECT_EQ(pose.gaitAmplitude, 0);
      EXPECT_EQ(length(pose.groundMm - first.groundMm), 0);
    }
  }
}

TEST(BuiltinScenes, MovingAtStartShowsAWalkerAndASwayerAtTheFirstFrame) {
  const Scene scene = load("moving-at-start");
  EXPECT_GE(groundTruth(scene, 0).people.size(), 3u);
  bool walking = false, swaying = false;
  for (const Person& p : scene.people) {
    const PersonPose pose = personPoseAt(p, scene.sensor, sceneTimeS(scene, 0));
    walking |= pose.gaitAmplitude == 1;
    swaying |= pose.gaitAmplitude == 0 && p.swayMm >= 30;
  }
  EXPECT_TRUE(walking);
  EXPECT_TRUE(swaying);
}

// The boxes someone holds in a scene: where each is when first and last held and at the end, how far
// it turned, and whether its pixels were labelled as the holder while held and as nobody otherwise.
struct HeldBox {
  std::size_t index = 0;
  Vec3 before, after;
  double turnedDeg = 0;
  double highestBottomMm = 0;
  bool labelledRight = true;
};

std::vector<HeldBox> heldBoxes(const Scene& scene) {
  std::vector<HeldBox> boxes;
  for (std::size_t k = 0; k < scene.furniture.size(); ++k) {
    if (scene.furniture[k].holds.empty()) continue;
    HeldBox b;
    b.index = k;
    const FurniturePose first = furniturePoseAt(scene, k, 0);
    const FurniturePose last = furniturePoseAt(scene, k, sceneTimeS(scene, scene.lengthFrames - 1));
    b.before = {first.box.xMm, 0, first.box.zMm};
    b.after = {last.box.xMm, 0, last.box.zMm};
    b.turnedDeg = last.box.yawDeg - first.box.yawDeg;
    for (uint32_t f = 0; f < scene.lengthFrames; ++f) {
      const double t = sceneTimeS(scene, f);
      const FurniturePose pose = furniturePoseAt(scene, k, t);
      b.highestBottomMm = std::max(b.highestBottomMm, pose.box.bottomMm);
      bool held = false;
      for (const FurnitureHold& h : scene.furniture[k].holds) held |= t >= h.fromS && t < h.untilS;
      b.labelledRight &= (pose.label != 0) == held;
    }
    boxes.push_back(b);
  }
  return boxes;
}

TEST(BuiltinScenes, ChairPushedIsPushedParkedAndTurned) {
  const Scene scene = load("chair-pushed");
  const auto boxes = heldBoxes(scene);
  ASSERT_GE(boxes.size(), 1u);
  for (const HeldBox& b : boxes) {
    // The parts turn about the seat's centre, so the seat's own centre is what travels straight.
    const FurnitureBox& part = scene.furniture[b.index];
    if (part.pivotAcrossMm == 0 && part.pivotAlongMm == 0) {
      EXPECT_GT(length(b.after - b.before), 2000) << part.name;
    }
    EXPECT_NEAR(b.turnedDeg, 90, 1e-9) << scene.furniture[b.index].name;
    EXPECT_EQ(b.highestBottomMm, scene.furniture[b.index].bottomMm) << "pushed, not lifted";
    EXPECT_TRUE(b.labelledRight);
  }
}

TEST(BuiltinScenes, CarryBoxIsPickedUpCarriedAndSetDown) {
  const Scene scene = load("carry-box");
  const auto boxes = heldBoxes(scene);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_GT(length(boxes[0].after - boxes[0].before), 2000);
  EXPECT_GT(boxes[0].highestBottomMm, 500);
  EXPECT_TRUE(boxes[0].labelledRight);
  // Set down on the floor, where it stays.
  EXPECT_EQ(furniturePoseAt(scene, boxes[0].index, 1000).box.bottomMm, 0);
}

TEST(BuiltinScenes, ObjectScenesHaveNobodyAndBoxesOnTheFloorOrThatMove) {
  const Scene still = load("box-and-table");
  const Scene moving = load("door-swinging");
  EXPECT_TRUE(still.people.empty());
  EXPECT_TRUE(moving.people.empty());
  bool boxOnFloor = false, tableTop = false;
  for (const FurnitureBox& b : still.furniture) {
    boxOnFloor |= b.bottomMm == 0 && b.heightMm <= 500 && b.widthMm >= 300;
    tableTop |= b.bottomMm >= 600 && b.heightMm <= 60 && b.widthMm >= 1000;
  }
  EXPECT_TRUE(boxOnFloor);
  EXPECT_TRUE(tableTop);
  // The door turns by 90 degrees about a hinge at its edge; the curtain moves along the wall.
  double doorTurn = 0, curtainTravel = 0;
  for (const FurnitureBox& b : moving.furniture) {
    ASSERT_FALSE(b.keys.empty()) << b.name;
    for (const FurnitureKey& k : b.keys) {
      doorTurn = std::max(doorTurn, b.pivotAcrossMm != 0 ? std::fabs(k.yawDeg - b.keys[0].yawDeg) : 0.0);
      curtainTravel = std::max(curtainTravel, b.pivotAcrossMm == 0 ? std::fabs(k.xMm - b.keys[0].xMm) : 0.0);
    }
  }
  EXPECT_EQ(doorTurn, 90);
  EXPECT_GE(curtainTravel, 1000);
  forSampledFrames(moving, [](uint32_t f, const FrameTruth& t, const std::vector<uint16_t>&) {
    EXPECT_TRUE(t.people.empty()) << f;
  });
}

// The closest two people come, and which way they stand then: across (side by side) or along the
// line of sight.
struct Closest {
  double distanceMm = 1e9;
  bool sideBySide = false;
};

Closest closestPair(const Scene& scene) {
  Closest c;
  for (uint32_t f = 0; f < scene.lengthFrames; ++f) {
    std::vector<Vec3> at;
    for (const Person& p : scene.people) {
      const PersonPose pose = personPoseAt(p, scene.sensor, sceneTimeS(scene, f));
      if (pose.present) at.push_back(pose.groundMm);
    }
    if (at.size() != 2) continue;
    const Vec3 apart = at[1] - at[0];
    const double d = std::hypot(apart.x, apart.z);
    if (d < c.distanceMm) c = {d, std::fabs(apart.x) > std::fabs(apart.z)};
  }
  return c;
}

TEST(BuiltinScenes, ClosePairsComeAsCloseAsTheirBodiesAllow) {
  const Closest abreast = closestPair(load("close-abreast"));
  EXPECT_LE(abreast.distanceMm, 415);
  EXPECT_TRUE(abreast.sideBySide);
  const Closest queue = closestPair(load("close-queue"));
  EXPECT_LE(queue.distanceMm, 351);
  EXPECT_FALSE(queue.sideBySide);
  const Scene withChild = load("child-beside-adult");
  const Closest child = closestPair(withChild);
  EXPECT_LE(child.distanceMm, 355);
  EXPECT_TRUE(child.sideBySide);
  EXPECT_EQ(withChild.people[0].heightMm, 1000);
}

// Someone who was in view is out of it (fewer than 200 labelled pixels, as the scoring counts it)
// for 1 to 2 s before coming back, behind the cupboard and behind the tall person.
TEST(BuiltinScenes, HiddenBehindHidesTwoPeopleForUpToTwoSeconds) {
  constexpr uint32_t kInView = 200;
  const Scene scene = load("hidden-behind");
  std::vector<std::vector<bool>> inView(scene.people.size() + 1);
  SceneRenderer renderer(scene);
  std::vector<uint16_t> depth(kFramePixels), labels(kFramePixels);
  for (uint32_t f = 0; f < scene.lengthFrames; ++f) {
    const FrameTruth t = renderer.render(f, depth.data(), labels.data());
    for (auto& v : inView) v.push_back(false);
    for (const auto& p : t.people) inView[p.label].back() = p.pixelCount >= kInView;
  }
  int hidden = 0;
  for (const auto& v : inView) {
    const auto first = std::find(v.begin(), v.end(), true);
    const auto last = std::find(v.rbegin(), v.rend(), true).base();
    if (first == v.end()) continue;
    uint32_t gap = 0, longest = 0;
    for (auto i = first; i != last; ++i) {
      gap = *i ? 0 : gap + 1;
      longest = std::max(longest, gap);
    }
    if (longest == 0) continue;
    ++hidden;
    EXPECT_GE(longest, 1 * kFramesPerSecond);
    EXPECT_LE(longest, 2 * kFramesPerSecond);
  }
  EXPECT_EQ(hidden, 2);
}

TEST(BuiltinScenes, AgainstWallHasPeopleTouchingLeaningOnAndPressedAgainstWalls) {
  const Scene scene = load("against-wall");
  const Room& room = scene.room;
  int touching = 0, leaning = 0;
  for (const Person& p : scene.people) {
    double closestMm = 1e9;
    for (uint32_t f = 0; f < scene.lengthFrames; ++f) {
      const PersonPose pose = personPoseAt(p, scene.sensor, sceneTimeS(scene, f));
      if (!pose.present || pose.gaitAmplitude != 0) continue;
      const Body body = bodyAt(p, pose);
      // Every shape's outermost point towards each wall.
      for (const Capsule& c : body.capsules) {
        closestMm = std::min({closestMm, room.zMaxMm - std::max(c.a.z, c.b.z) - c.radius,
                              std::min(c.a.x, c.b.x) - c.radius - room.xMinMm});
      }
      for (const Ellipsoid& e : body.ellipsoids) {
        double sx = 0, sz = 0;
        for (int k = 0; k < 3; ++k) {
          sx += std::pow(e.radii[k] * e.axes[k].x, 2);
          sz += std::pow(e.radii[k] * e.axes[k].z, 2);
        }
        closestMm = std::min({closestMm, room.zMaxMm - e.center.z - std::sqrt(sz), e.center.x - std::sqrt(sx) - room.xMinMm});
      }
    }
    if (closestMm < 5) ++touching;
    if (closestMm < 5 && p.leanDeg >= 10) ++leaning;
  }
  EXPECT_EQ(touching, 3);
  EXPECT_EQ(leaning, 1);
}

TEST(BuiltinScenes, NearAndFarPeopleAreHalfAMetreAndSevenMetresAway) {
  const Scene near = load("near-500mm");
  uint16_t nearestMm = 65535;
  SceneRenderer renderer(near);
  std::vector<uint16_t> depth(kFramePixels), labels(kFramePixels);
  for (uint32_t f = 0; f < near.lengthFrames; f += kSampleStep) {
    renderer.render(f, depth.data(), labels.data());
    for (std::size_t i = 0; i < kFramePixels; ++i) {
      if (labels[i] != 0) nearestMm = std::min(nearestMm, depth[i]);
    }
  }
  EXPECT_GE(nearestMm, near.noise.minRangeMm);
  EXPECT_LE(nearestMm, 530);
  double farthestMm = 0;
  forSampledFrames(load("far-7m"), [&](uint32_t, const FrameTruth& t, const std::vector<uint16_t>&) {
    for (const auto& p : t.people) {
      if (p.pixelCount >= 200) farthestMm = std::max(farthestMm, p.floorPositionMm.z);
    }
  });
  EXPECT_GE(farthestMm, 6800);
}

TEST(BuiltinScenes, LeavingEdgeHasPeopleCutByTheSideOfTheView) {
  const Scene scene = load("leaving-edge");
  int cutFrames = 0;
  forSampledFrames(scene, [&](uint32_t, const FrameTruth& t, const std::vector<uint16_t>&) {
    for (const auto& p : t.people) cutFrames += p.pixelCount >= 200 && (p.minColumn == 0 || p.maxColumn == kFrameWidth - 1);
  });
  // Seconds of it, sampled every kSampleStep frames.
  EXPECT_GE(cutFrames * kSampleStep, 5u * kFramesPerSecond);
  bool swaying = false;
  for (const Person& p : scene.people) swaying |= p.swayMm >= 50;
  EXPECT_TRUE(swaying);
}

}  // namespace
}  // namespace corvane::scene
