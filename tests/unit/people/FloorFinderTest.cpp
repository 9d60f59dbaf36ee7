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

// Share of the view that shows the floor, from a noise-free rendering.
double floorViewFraction(Room room) {
  room.noise = false;
  const RenderedFrame frame = render(room);
  const Projection projection(room.camera);
  size_t floorPixels = 0;
  for (int v = 0; v < projection.height(); ++v) {
    for (int u = 0; u < projection.width(); ++u) {
      const uint16_t z = frame.depthMm[static_cast<size_t>(v * projection.width() + u)];
      if (z != 0 && std::fabs(signedDistance(frame.floor, projection.toWorld(u, v, z))) < 10.0f) ++floorPixels;
    }
  }
  return double(floorPixels) / double(projection.pixelCount());
}

constexpr int64_t kUsPerS = 1000000;

// Frames of one still room with fresh sensor noise, played at a frame rate: the finder sees what a
// sensor that does not move sees.
class NoisyRoomClip {
 public:
  NoisyRoomClip(Room room, int variants) {
    room.noise = true;
    for (int i = 0; i < variants; ++i) {
      room.noiseSeed = static_cast<uint32_t>(i + 1);
      frames_.push_back(render(room));
    }
  }
  const RenderedFrame& frame(size_t k) const { return frames_[k % frames_.size()]; }
  const Plane& truth() const { return frames_.front().floor; }

 private:
  std::vector<RenderedFrame> frames_;
};

// Plays frames 0, 1, ... of the clip to the finder at fps until (and including) the frame at
// untilS; returns the time of the first frame after which a floor was known, or -1.
double play(FloorFinder& finder, const NoisyRoomClip& clip, int fps, double untilS, int64_t startUs = 0) {
  double firstS = -1.0;
  for (int k = 0; double(k) / fps <= untilS + 1e-9; ++k) {
    finder.update(clip.frame(static_cast<size_t>(k)).depthMm.data(), startUs + int64_t(k) * kUsPerS / fps);
    if (firstS < 0.0 && finder.floor()) firstS = double(k) / fps;
  }
  return firstS;
}

// A room with furniture along the walls and two people, to clutter the floor. backWallZMm sets how
// much of the floor a level sensor sees: 4 m leaves it a strip of about 5 % of the view.
Room furnishedRoom(float heightMm, float pitchDeg, float rollDeg, float backWallZMm) {
  Room room;
  room.pose = {heightMm, pitchDeg, rollDeg};
  room.backWallZMm = backWallZMm;
  room.boxes = {{-2600, -1700, 0, 1900, 1500, backWallZMm},  // cupboard against the left wall
                {900, 2200, 700, 750, backWallZMm - 900, backWallZMm},  // desk top against the back wall
                {900, 960, 0, 700, backWallZMm - 900, backWallZMm - 840}};  // and its leg
  room.people = {{-300, backWallZMm - 700}, {500, std::min(3600.0f, backWallZMm - 400)}};
  return room;
}

struct Mount {
  float heightMm;
  float pitchDeg;
  float rollDeg;
  float backWallZMm;
  double maxFloorViewFraction;  // the case is about a strip of floor: it shows at most this much
};

class FloorOfMount : public ::testing::TestWithParam<Mount> {};

// Within one second, at 15 and at 30 frames per second, the floor is known and within 1 degree
// and 20 mm of the truth; it is known from the first frame.
TEST_P(FloorOfMount, IsFoundWithinOneSecondAtBothFrameRates) {
  const Mount mount = GetParam();
  const Room room = furnishedRoom(mount.heightMm, mount.pitchDeg, mount.rollDeg, mount.backWallZMm);
  const double fraction = floorViewFraction(room);
  ASSERT_LE(fraction, mount.maxFloorViewFraction) << "the room shows more floor than the case is about";
  const NoisyRoomClip clip(room, 4);
  const Projection projection(room.camera);
  for (int fps : {15, 30}) {
    SCOPED_TRACE("at " + std::to_string(fps) + " frames per second, floor " + std::to_string(100.0 * fraction) +
                 " % of the view");
    FloorFinder finder(projection);
    const double firstS = play(finder, clip, fps, 1.0);
    EXPECT_EQ(firstS, 0.0);
    ASSERT_TRUE(finder.floor().has_value());
    EXPECT_LT(angleDeg(*finder.floor(), clip.truth()), 1.0);
    EXPECT_LT(offsetErrorMm(*finder.floor(), clip.truth()), 20.0);
    // The reported point is the foot of the sensor origin: on the plane, right under the sensor.
    EXPECT_NEAR(length(finder.floor()->point), mount.heightMm, 20.0);
    EXPECT_NEAR(dot(finder.floor()->normal, finder.floor()->point), -length(finder.floor()->point), 1.0);
    EXPECT_NEAR(length(finder.floor()->normal), 1.0, 1e-4);
  }
}

// Level to 60 degrees down, 0.5 m to 4 m up, roll up to 10 degrees, and floors that are only a strip
// at the bottom of a level sensor's view. A level sensor 4 m up sees no floor within its range, so
// the highest mounts are pitched down.
INSTANTIATE_TEST_SUITE_P(
    Mounts, FloorOfMount,
    ::testing::Values(Mount{500, 0, 0, 6000, 1.0}, Mount{1000, 0, 0, 6000, 1.0}, Mount{1500, 0, 10, 6000, 1.0},
                      Mount{2500, 10, 0, 6000, 1.0}, Mount{4000, 20, 0, 7000, 1.0}, Mount{1000, 30, 0, 6000, 1.0},
                      Mount{3000, 30, 10, 6000, 1.0}, Mount{2000, 20, 8, 6000, 1.0}, Mount{700, 45, 0, 6000, 1.0},
                      Mount{4000, 45, 5, 6000, 1.0}, Mount{500, 60, 0, 6000, 1.0}, Mount{2000, 60, 10, 6000, 1.0},
                      Mount{4000, 60, 0, 6000, 1.0},
                      // strips
                      Mount{1500, 0, 0, 4000, 0.05}, Mount{1430, 1, 5, 3700, 0.05}, Mount{1500, 0, 10, 4000, 0.05},
                      Mount{1290, 19, 0, 1800, 0.10}),
    [](const ::testing::TestParamInfo<Mount>& info) {
      return "h" + std::to_string(int(info.param.heightMm)) + "_pitch" + std::to_string(int(info.param.pitchDeg)) +
             "_roll" + std::to_string(int(info.param.rollDeg)) + "_wall" + std::to_string(int(info.param.backWallZMm));
    });

// Level surfaces that are not the floor: each has the floor, or the foot of a wall, in view under it.
struct Decoy {
  const char* name;
  testing::SensorPose pose;
  Box box;
};

class FloorBesideDecoy : public ::testing::TestWithParam<Decoy> {};

TEST_P(FloorBesideDecoy, TheFloorIsFoundNotTheDecoy) {
  const Decoy decoy = GetParam();
  Room room;
  room.pose = decoy.pose;
  room.boxes = {decoy.box};
  const NoisyRoomClip clip(room, 2);
  const Projection projection(room.camera);
  FloorFinder finder(projection);
  play(finder, clip, 30, 0.0);
  ASSERT_TRUE(finder.floor().has_value());
  EXPECT_LT(angleDeg(*finder.floor(), clip.truth()), 1.0);
  EXPECT_LT(offsetErrorMm(*finder.floor(), clip.truth()), 20.0);
}

INSTANTIATE_TEST_SUITE_P(
    Decoys, FloorBesideDecoy,
    ::testing::Values(
        // A table top covering much of the view.
        Decoy{"table", {1800, 25, 0}, {-1500, 1500, 700, 750, 1500, 3500}},
        // A sofa seat filling the middle of a steep sensor's view, the floor around it.
        Decoy{"seat", {1200, 60, 0}, {-500, 500, 0, 450, 500, 1100}},
        // A long sideboard top right under a level sensor, the floor strip beyond it.
        Decoy{"sideboard", {1500, 0, 0}, {-3000, 3000, 0, 900, 1200, 1700}}),
    [](const ::testing::TestParamInfo<Decoy>& info) { return std::string(info.param.name); });

TEST(FloorFinder, NoFloorInViewGivesNone) {
  Room room;
  room.pose = {1500, -10, 0};  // looking slightly up
  room.backWallZMm = 1500.0f;  // at a wall that fills the view
  room.people = {{0, 800, 1700}};
  const NoisyRoomClip clip(room, 2);
  const Projection projection(room.camera);
  FloorFinder finder(projection);
  play(finder, clip, 30, 1.0);
  EXPECT_FALSE(finder.floor().has_value());
}

TEST(FloorFinder, EmptyFrameGivesNone) {
  const CameraModel camera;
  const Projection projection(camera);
  FloorFinder finder(projection);
  const std::vector<uint16_t> nothing(static_cast<size_t>(camera.width * camera.height), 0);
  finder.update(nothing.data(), 0);
  finder.update(nothing.data(), 33333);
  EXPECT_FALSE(finder.floor().has_value());
  EXPECT_FALSE(finder.lastFrameFloor().has_value());
}

TEST(FloorFinder, KeepsTheFloorWhileACrowdCoversIt) {
  Room room;
  room.pose = {1500, 20, 0};
  const Projection projection(room.camera);
  FloorFinder finder(projection);
  const RenderedFrame empty = render(room);
  finder.update(empty.depthMm.data(), 0);
  ASSERT_TRUE(finder.floor().has_value());

  // Close-up people and a sheet in front of the sensor hide almost all of the floor.
  room.boxes = {{-3000, 3000, 0, 3000, 1200, 1250}};
  const RenderedFrame hidden = render(room);
  for (int i = 1; i <= 60; ++i) finder.update(hidden.depthMm.data(), i * 33333);
  EXPECT_FALSE(finder.lastFrameFloor().has_value());
  ASSERT_TRUE(finder.floor().has_value());
  EXPECT_LT(offsetErrorMm(*finder.floor(), empty.floor), 20.0);
}

// A moved sensor's new floor replaces the old one after half a second of frames that show it, at
// either frame rate; a moment of something else does not.
TEST(FloorFinder, FollowsAMovedSensorAfterHalfASecondAtBothFrameRates) {
  Room before;
  before.pose = {1500, 10, 0};
  Room after;
  after.pose = {2500, 25, 0};
  const NoisyRoomClip first(before, 2);
  const NoisyRoomClip second(after, 2);
  const Projection projection(before.camera);
  for (int fps : {15, 30}) {
    SCOPED_TRACE("at " + std::to_string(fps) + " frames per second");
    FloorFinder finder(projection);
    play(finder, first, fps, 2.0);  // kept and settled
    const int64_t movedUs = 3 * kUsPerS;
    double replacedS = -1.0;
    for (int k = 0; double(k) / fps <= 1.0; ++k) {
      const int64_t nowUs = movedUs + int64_t(k) * kUsPerS / fps;
      finder.update(second.frame(static_cast<size_t>(k)).depthMm.data(), nowUs);
      ASSERT_TRUE(finder.floor().has_value());
      if (replacedS < 0.0 && offsetErrorMm(*finder.floor(), second.truth()) < 20.0) replacedS = double(k) / fps;
    }
    // Half a second, plus the frames until a kept floor is looked for again.
    EXPECT_GE(replacedS, 0.5);
    EXPECT_LE(replacedS, 0.5 + 0.14 + 1.0 / fps);
    EXPECT_LT(angleDeg(*finder.floor(), second.truth()), 1.0);
  }
}

TEST(FloorFinder, AFewOddFramesDoNotReplaceTheFloor) {
  Room room;
  room.pose = {1500, 10, 0};
  Room tilted = room;
  tilted.pose = {2000, 30, 0};
  const NoisyRoomClip steady(room, 2);
  const NoisyRoomClip odd(tilted, 1);
  const Projection projection(room.camera);
  FloorFinder finder(projection);
  // Every fifth frame for two seconds shows another floor: never half a second of it in a row.
  for (int k = 0; k < 60; ++k) {
    const RenderedFrame& frame = k % 5 == 4 ? odd.frame(0) : steady.frame(static_cast<size_t>(k));
    finder.update(frame.depthMm.data(), int64_t(k) * kUsPerS / 30);
  }
  ASSERT_TRUE(finder.floor().has_value());
  EXPECT_LT(offsetErrorMm(*finder.floor(), steady.truth()), 20.0);
}

// A timestamp that goes back (a recording played again) keeps the floor, and the finder carries on.
TEST(FloorFinder, AClockThatGoesBackKeepsTheFloor) {
  Room room;
  room.pose = {1500, 15, 0};
  const NoisyRoomClip clip(room, 2);
  const Projection projection(room.camera);
  FloorFinder finder(projection);
  play(finder, clip, 30, 2.0, 50 * kUsPerS);
  ASSERT_TRUE(finder.floor().has_value());
  play(finder, clip, 30, 1.0, 0);
  ASSERT_TRUE(finder.floor().has_value());
  EXPECT_LT(offsetErrorMm(*finder.floor(), clip.truth()), 20.0);
  EXPECT_LT(angleDeg(*finder.floor(), clip.truth()), 1.0);
}

// The tuning is taken at construction: asking for more floor than a strip shows finds none there.
TEST(FloorFinder, TuningIsTakenAtConstruction) {
  const NoisyRoomClip clip(furnishedRoom(1500, 0, 0, 4000), 1);
  const Projection projection(CameraModel{});
  FloorTuning wantsMoreFloor;
  wantsMoreFloor.minFloorViewFraction = 0.10f;
  FloorFinder strict(projection, wantsMoreFloor);
  strict.update(clip.frame(0).depthMm.data(), 0);
  EXPECT_FALSE(strict.floor().has_value());
  FloorFinder usual(projection);
  usual.update(clip.frame(0).depthMm.data(), 0);
  EXPECT_TRUE(usual.floor().has_value());
}

}  // namespace
}  // namespace corvane::people
