// The built-in scenes: each one parses, and each shows what its name promises.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <vector>

#include "BuiltinScenes.h"
#include "SceneFixtures.h"
#include "SceneRenderer.h"

namespace corvane::scene {
namespace {

constexpr double kPi = 3.14159265358979323846;
// Frames apart at which the scenes are sampled: often enough to catch every moment the checks look
// for, which all last for seconds.
constexpr uint32_t kSampleStep = 10;

// Kept in sorted order, because it is compared element by element with the sorted list of built-in
// names. A new scene has to be added at its place here.
const char* const kSuite[] = {"behind-furniture", "corridor-five-standing", "demo",         "empty-room",
                              "fast-walker",      "floor-strip",            "group-2",      "group-3",
                              "group-4",          "group-5",                "group-6",      "heights",
                              "level-sensor",     "low-steep",              "one-walker",   "sixteen-people",
                              "standing-still",   "steep-above",            "tilted-20",    "touching-shoulders"};

// A scene that fails to load is reported here, and the caller gets an empty scene instead of
// dereferencing an error.
Scene load(const std::string& name) {
  auto scene = loadBuiltinScene(name);
  EXPECT_TRUE(scene) << scene.error();
  return scene ? *scene : Scene{};
}

// Calls check(frameIndex, truth, labels) on sampled frames of the scene.
void forSampledFrames(const Scene& scene,
                      const std::function<void(uint32_t, const FrameTruth&, const std::vector<uint16_t>&)>& check) {
  // One renderer and one pair of buffers serve all the frames, so a check must copy any labels it
  // wants to keep beyond its call. The samples are frames 0, 10, 20 and so on; the last frame of a
  // scene may not be among them.
  SceneRenderer renderer(scene);
  std::vector<uint16_t> depth(kFramePixels), labels(kFramePixels);
  for (uint32_t f = 0; f < scene.lengthFrames; f += kSampleStep)
    check(f, renderer.render(f, depth.data(), labels.data()), labels);
}

// The highest count among the sampled frames, so a peak that falls between two samples can be
// missed.
std::size_t mostVisibleAtOnce(const Scene& scene) {
  std::size_t most = 0;
  forSampledFrames(scene, [&](uint32_t, const FrameTruth& t, const std::vector<uint16_t>&) {
    most = std::max(most, t.people.size());
  });
  return most;
}

// For a unit normal, y is the cosine of the angle to the sensor's own vertical axis: 1 gives 0
// degrees and about 0.94 gives 20. The direction of the tilt is lost.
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

// Runs each of its tests once per built-in scene, with the scene's name as the parameter.
class EveryBuiltinScene : public ::testing::TestWithParam<std::string> {};

TEST_P(EveryBuiltinScene, LetsEveryPersonEnterAndLeaveTheView) {
  const Scene scene = load(GetParam());
  // A set, so a person seen in many frames counts once and its size can be compared with the
  // number of people.
  std::set<uint16_t> seen;
  forSampledFrames(scene, [&](uint32_t, const FrameTruth& t, const std::vector<uint16_t>&) {
    for (const auto& p : t.people) seen.insert(p.label);
  });
  EXPECT_EQ(seen.size(), scene.people.size()) << "someone is never seen";
  // Only someone who stands in one place from the start to the end is in view at either end.
  auto standsThroughout = [&](uint16_t label) {
    // Labels start at 1, since 0 marks pixels without a person; label 1 is people[0].
    const Person& p = scene.people[label - 1];
    return p.enterS == 0 && p.path.size() == 1 && !p.leaveAtEnd;
  };
  // Asked for directly, because the last frame need not be a sampled one.
  for (uint32_t frame : {0u, scene.lengthFrames - 1}) {
    for (const auto& p : groundTruth(scene, frame).people) {
      EXPECT_TRUE(standsThroughout(p.label)) << scene.people[p.label - 1].name << " in view at frame " << frame;
    }
  }
}

// How far a point on the floor lies outside a piece of furniture's footprint (negative inside).
double distanceOutside(const FurnitureBox& box, const Vec3& groundMm) {
  // Turns the offset into the box's own axes, then measures how far it is past each half side. For
  // an unturned box 1000 mm wide and 600 mm deep, a point 800 mm to the side gives across 300 and
  // along -300, so the result is 300; the centre gives -500 and -300, so the result is -300.
  const double yaw = box.yawDeg * kPi / 180;
  const double dx = groundMm.x - box.xMm, dz = groundMm.z - box.zMm;
  const double across = std::fabs(std::cos(yaw) * dx - std::sin(yaw) * dz) - box.widthMm / 2;
  const double along = std::fabs(std::sin(yaw) * dx + std::cos(yaw) * dz) - box.depthMm / 2;
  // The first term is zero inside the box and the second is zero outside it, so the sum is the
  // distance to the nearest edge or corner, or minus the depth inside.
  return std::hypot(std::max(across, 0.0), std::max(along, 0.0)) + std::min(std::max(across, along), 0.0);
}

// People are solid: a scene where two walk through each other, or through a sofa, scores the people
// module on something no depth sensor can see.
TEST_P(EveryBuiltinScene, NobodyWalksThroughSomeoneElseOrTheFurniture) {
  // Two people side by side with their shoulders touching stand 450 mm apart, centre to centre.
  constexpr double kMinApartMm = 450;
  // A body's centre stays 150 mm from anything it passes: half the depth of a torso and some room.
  constexpr double kMinClearanceMm = 150;
  const Scene scene = load(GetParam());
  // Goes through every frame, not samples, since two people can cross in less time than lies
  // between samples. It needs only poses, so nothing is rendered.
  for (uint32_t f = 0; f < scene.lengthFrames; ++f) {
    std::vector<std::pair<const Person*, Vec3>> at;
    for (const auto& p : scene.people) {
      const PersonPose pose = personPoseAt(p, scene.sensor, frameTimeS(f));
      // People who have not entered yet or have already left take up no room.
      if (pose.present) at.emplace_back(&p, pose.groundMm);
    }
    for (std::size_t a = 0; a < at.size(); ++a) {
      for (std::size_t b = a + 1; b < at.size(); ++b) {
        const Vec3 apart = at[a].second - at[b].second;
        // Only the distance along the floor counts. The assertion ends the test at the first
        // collision, so that a long overlap is not reported frame after frame.
        ASSERT_GE(std::hypot(apart.x, apart.z), kMinApartMm)
            << at[a].first->name << " and " << at[b].first->name << " in frame " << f;
      }
      for (const auto& box : scene.furniture) {
        ASSERT_GE(distanceOutside(box, at[a].second), kMinClearanceMm)
            << at[a].first->name << " and the " << box.name << " in frame " << f;
      }
    }
  }
}

// The names come from the built-in list, so a new scene gets these checks without a change here.
INSTANTIATE_TEST_SUITE_P(Scenes, EveryBuiltinScene, ::testing::ValuesIn(builtinSceneNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           std::string name = info.param;
                           // GoogleTest does not accept hyphens in parameter names, so "group-2"
                           // becomes "group_2".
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
    // Being within 2 m of the sensor's centre line stands in for being in view; a pause beyond
    // that does not count.
    for (const auto& w : p.path) standing |= w.pauseS >= 5 && std::fabs(w.xMm) < 2000;
  }
  EXPECT_TRUE(standing);
  // Two people pass within 0.6 m of each other.
  double closest = 1e9;
  // Steps by 3 frames instead of 10, because the moment when two people are closest is short.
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
    // Every pixel must carry label 0, so furniture and floor may not be labelled as people.
    EXPECT_EQ(std::count(labels.begin(), labels.end(), 0), static_cast<long>(kFramePixels)) << f;
  });
}

TEST(BuiltinScenes, GroupsOfTwoToSixAreAllInViewAtOnce) {
  EXPECT_EQ(load("one-walker").people.size(), 1u);
  for (std::size_t n = 2; n <= 6; ++n) {
    const Scene scene = load("group-" + std::to_string(n));
    EXPECT_EQ(scene.people.size(), n);
    // Having the right number of people is not enough: one sampled frame must show them all
    // together.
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
  // Adds up the time until the long pause begins: the earlier pauses plus each straight leg
  // divided by the walking speed. A 3000 mm leg at 1000 mm/s adds 3 s. It stops at the first pause
  // of 10 s or more.
  for (std::size_t i = 0; i + 1 < p.path.size() && p.path[i].pauseS < 10; ++i) {
    start += p.path[i].pauseS +
             std::hypot(p.path[i + 1].xMm - p.path[i].xMm, p.path[i + 1].zMm - p.path[i].zMm) / p.speedMmPerS;
  }
  // The extra 0.01 s puts the reference pose just after the arrival, clear of the last step and of
  // rounding in the sum.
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
  // Copied before the furniture is removed, so both scenes have the same people in the same places
  // and only the hiding differs.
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
      // Measured without furniture, so a person cut off by the edge of the picture is not taken
      // for one who is hidden.
      if (pb.pixelCount < 2000) continue;  // not wholly in view
      uint32_t shown = 0;
      // Stays 0 if the person is missing from the furnished frame. With 900 pixels shown out of
      // 3000 the share is 0.3; a fully hidden person gives 0 and fails the lower bound below.
      for (const auto& pa : a.people) shown = pa.label == pb.label ? pa.pixelCount : shown;
      leastShare = std::min(leastShare, static_cast<double>(shown) / pb.pixelCount);
    }
  }
  EXPECT_GT(leastShare, 0.1);  // partly, not fully hidden
  // Also fails if nobody ever reached 2000 pixels, because the share then keeps its starting value
  // of 1.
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
      // Neighbouring pixels with labels 1 and 2, in either order, mean no background shows between
      // the two people at that point. One such pair is enough for the frame.
      touching = (labels[i] == 1 && labels[i + 1] == 2) || (labels[i] == 2 && labels[i + 1] == 1);
    }
    touchingFrames += touching;
  });
  // These are sampled frames, so at least 11 samples must show contact, not one brief brush.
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
  // Starting from extreme values lets the first person set both ends of the range.
  for (const auto& p : scene.people) {
    lowest = std::min(lowest, p.heightMm);
    highest = std::max(highest, p.heightMm);
  }
  EXPECT_EQ(lowest, 1100);
  EXPECT_EQ(highest, 2000);
  EXPECT_GE(scene.people.size(), 5u);
}

}  // namespace
}  // namespace corvane::scene
