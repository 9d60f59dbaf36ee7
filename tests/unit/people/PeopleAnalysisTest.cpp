#include <gtest/gtest.h>

#include <set>

#include "PeopleAnalysis.h"
#include "SyntheticRoom.h"

namespace corvane::people {
namespace {

using testing::Box;
using testing::Person;
using testing::RenderedFrame;
using testing::Room;

// Drives one PeopleAnalysis through a room, frame by frame, at 30 frames per second unless told
// otherwise.
class RoomRun {
 public:
  explicit RoomRun(Room room, int framesPerSecond = 30)
      : room_(std::move(room)), analysis_(room_.camera), frameUs_(1000000 / framesPerSecond),
        labels_(static_cast<size_t>(room_.camera.width * room_.camera.height), 0xFFFF) {}

  Room& room() { return room_; }
  const PeopleAnalysis& analysis() const { return analysis_; }
  const std::vector<uint16_t>& labels() const { return labels_; }
  const RenderedFrame& frame() const { return frame_; }

  void step() {
    frame_ = render(room_);
    repeat();
  }
  // Analyses the current room again without rendering it anew (a still scene).
  void repeat() {
    analysis_.analyze(frame_.depthMm.data(), nowUs_, labels_.data());
    nowUs_ += frameUs_;
  }
  // Frames of a still scene for this many seconds.
  void hold(double seconds) {
    for (int64_t end = nowUs_ + static_cast<int64_t>(seconds * 1e6); nowUs_ < end;) repeat();
  }
  // This frame, and the next one unchanged: a newcomer is a user once found again a frame later.
  void meet() {
    step();
    hold(0.04);
  }

  // The room without its people for half a second: the floor is found.
  void learnEmptyRoom() {
    const std::vector<Person> people = room_.people;
    room_.people.clear();
    step();
    hold(0.5);
    room_.people = people;
  }

  // The label that most of a person's pixels carry (0 when unlabelled).
  uint16_t idOf(size_t person) const {
    return testing::dominantLabel(labels_, frame_.personOfPixel, static_cast<uint16_t>(person + 1));
  }

  double iouOf(size_t person) const {
    return testing::maskIoU(labels_, idOf(person), frame_.personOfPixel, static_cast<uint16_t>(person + 1));
  }

  std::set<uint16_t> labelsInMap() const {
    std::set<uint16_t> found;
    for (uint16_t label : labels_) {
      if (label != 0) found.insert(label);
    }
    return found;
  }

  std::set<uint16_t> userIds() const {
    std::set<uint16_t> ids;
    for (const TrackedUser& user : analysis_.users()) ids.insert(user.id);
    return ids;
  }

 private:
  Room room_;
  PeopleAnalysis analysis_;
  int64_t frameUs_;
  int64_t nowUs_ = 0;
  std::vector<uint16_t> labels_;
  RenderedFrame frame_;
};

Room tiltedRoom() {
  Room room;
  room.pose = {2000, 20, 0};
  return room;
}

// People in view from the first frame, standing still, are users within a second, at 15 and at
// 30 frames per second alike, with their whole body labelled.
class FromTheFirstFrame : public ::testing::TestWithParam<int> {};

TEST_P(FromTheFirstFrame, StillPeopleAreUsersWithinASecond) {
  Room room = tiltedRoom();
  room.people = {{-700, 3000}, {600, 3600, 1600}};
  RoomRun run(room, GetParam());
  run.step();
  run.hold(1.0);
  EXPECT_EQ(run.userIds(), (std::set<uint16_t>{1, 2}));
  EXPECT_NE(run.idOf(0), run.idOf(1));
  EXPECT_GE(run.iouOf(0), 0.9);
  EXPECT_GE(run.iouOf(1), 0.9);
}

INSTANTIATE_TEST_SUITE_P(FramesPerSecond, FromTheFirstFrame, ::testing::Values(15, 30));

struct PairCase {
  const char* name;
  Person first;
  Person second;
};

class TwoPeople : public ::testing::TestWithParam<PairCase> {};

TEST_P(TwoPeople, AreTwoUsersWithTheirOwnPixels) {
  Room room = tiltedRoom();
  room.people = {GetParam().first, GetParam().second};
  RoomRun run(room);
  run.learnEmptyRoom();
  run.meet();
  const uint16_t first = run.idOf(0);
  const uint16_t second = run.idOf(1);
  EXPECT_NE(first, 0);
  EXPECT_NE(second, 0);
  EXPECT_NE(first, second);
  EXPECT_EQ(run.labelsInMap(), (std::set<uint16_t>{first, second}));
  EXPECT_EQ(run.userIds(), (std::set<uint16_t>{1, 2}));
  EXPECT_GE(run.iouOf(0), 0.9);
  EXPECT_GE(run.iouOf(1), 0.9);
}

INSTANTIATE_TEST_SUITE_P(Arrangements, TwoPeople,
                         ::testing::Values(PairCase{"SideBySide", {-500, 3000}, {500, 3000}},
                                           PairCase{"OneBehindTheOther", {-200, 2600}, {250, 3800}},
                                           PairCase{"TallAndShort", {-600, 2800, 1900}, {400, 3400, 1200}}),
                         [](const ::testing::TestParamInfo<PairCase>& info) { return info.param.name; });

// Two people walking through the view at once: each keeps the id they were first given in every
// frame, and there are never more than the two of them.
struct WalkCase {
  const char* name;
  Person first;
  float firstStepXMm;  // per frame
  float firstStepZMm;
  Person second;
  float secondStepXMm;
  float secondStepZMm;
};

class TwoWalkers : public ::testing::TestWithParam<WalkCase> {};

TEST_P(TwoWalkers, KeepTheirIds) {
  const WalkCase& c = GetParam();
  Room room = tiltedRoom();
  room.people = {c.first, c.second};
  RoomRun run(room);
  run.learnEmptyRoom();
  run.meet();
  const uint16_t first = run.idOf(0);
  const uint16_t second = run.idOf(1);
  ASSERT_NE(first, 0);
  ASSERT_NE(second, 0);
  ASSERT_NE(first, second);
  for (int frame = 1; frame < 40; ++frame) {
    run.room().people[0].xMm += c.firstStepXMm;
    run.room().people[0].zMm += c.firstStepZMm;
    run.room().people[1].xMm += c.secondStepXMm;
    run.room().people[1].zMm += c.secondStepZMm;
    run.step();
    EXPECT_EQ(run.idOf(0), first) << "frame " << frame;
    EXPECT_EQ(run.idOf(1), second) << "frame " << frame;
    EXPECT_EQ(run.userIds(), (std::set<uint16_t>{first, second})) << "frame " << frame;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, TwoWalkers,
    ::testing::Values(
        // The near one passes in front of the far one, who is hidden for a few frames but never wholly.
        WalkCase{"OnePassesInFrontOfTheOther", {-1150, 2600}, 60, 0, {1000, 3800}, -50, 0},
        // Shoulder to shoulder from the first frame on, towards the sensor.
        WalkCase{"ShoulderToShoulder", {-180, 4200}, 0, -30, {180, 4200, 1700}, 0, -30},
        // One walks up beside the other until their shoulders touch, and stays there.
        WalkCase{"WalkUpUntilTheyTouch", {-1400, 3200}, 24, 0, {-100, 3200, 1650}, 0, 0}),
    [](const ::testing::TestParamInfo<WalkCase>& info) { return info.param.name; });

TEST(PeopleAnalysis, APersonWhoseLegsAreHiddenComesInAsAUser) {
  Room room = tiltedRoom();
  room.boxes = {{-1200, 1200, 0, 900, 3000, 3500}};  // a sofa, its back to the sensor
  room.people = {{-2600, 3900}};
  RoomRun run(room);
  run.learnEmptyRoom();
  // Walks in from the side behind the sofa: once wholly in view, labelled within three frames.
  int labelledFrames = 0;
  for (int frame = 0; frame < 30; ++frame) {
    run.room().people[0].xMm = -800.0f + 40.0f * float(frame);
    run.step();
    if (run.idOf(0) != 0) ++labelledFrames;
    EXPECT_LE(run.userIds().size(), 1u) << "frame " << frame;
    if (frame >= 3) {
      EXPECT_EQ(run.idOf(0), 1) << "frame " << frame;
    }
  }
  EXPECT_GE(labelledFrames, 27);
}

TEST(PeopleAnalysis, CentreOfMassIsTheMeanOfTheUsersPixels) {
  Room room = tiltedRoom();
  room.people = {{300, 3200}};
  RoomRun run(room);
  run.learnEmptyRoom();
  run.meet();
  ASSERT_EQ(run.analysis().users().size(), 1u);
  const TrackedUser& user = run.analysis().users()[0];
  const Projection projection(room.camera);
  double sum[3] = {0, 0, 0};
  int32_t count = 0;
  for (int v = 0; v < room.camera.height; ++v) {
    for (int u = 0; u < room.camera.width; ++u) {
      const size_t i = static_cast<size_t>(v * room.camera.width + u);
      if (run.labels()[i] != user.id) continue;
      const Vec3 p = projection.toWorld(u, v, run.frame().depthMm[i]);
      sum[0] += p.x;
      sum[1] += p.y;
      sum[2] += p.z;
      ++count;
    }
  }
  EXPECT_EQ(user.pixelCount, count);
  EXPECT_NEAR(user.centreOfMassMm.x, sum[0] / count, 1.0);
  EXPECT_NEAR(user.centreOfMassMm.y, sum[1] / count, 1.0);
  EXPECT_NEAR(user.centreOfMassMm.z, sum[2] / count, 1.0);
  // A person of 1.75 m seen from the front: the centre is about mid-height, a little in front of
  // the body's axis.
  const float heightAboveFloor = signedDistance(*run.analysis().floor(), user.centreOfMassMm);
  EXPECT_GT(heightAboveFloor, 600.0f);
  EXPECT_LT(heightAboveFloor, 1200.0f);
}

TEST(PeopleAnalysis, FurnitureIsNeverAUser) {
  Room room = tiltedRoom();
  room.boxes = {{-1600, -800, 0, 1900, 3500, 4000},   // a wardrobe, learnt with the room
                {600, 1400, 0, 750, 2500, 3300}};     // a table
  room.people = {{0, 3000}};
  RoomRun run(room);
  run.learnEmptyRoom();
  run.room().people[0].xMm = -200.0f;
  run.meet();
  // A chair put down while the person is there.
  run.room().boxes.push_back({-1400, -1000, 0, 900, 2200, 2600});
  for (int frame = 0; frame < 5; ++frame) {
    run.room().people[0].xMm = -200.0f + 100.0f * float(frame);
    run.step();
    EXPECT_EQ(run.userIds(), (std::set<uint16_t>{1})) << "frame " << frame;
    EXPECT_EQ(run.labelsInMap(), (std::set<uint16_t>{1})) << "frame " << frame;
    EXPECT_EQ(run.idOf(0), 1) << "frame " << frame;
  }
}

TEST(PeopleAnalysis, KeepsTheIdOfAPersonWalkingAcross) {
  Room room = tiltedRoom();
  room.people = {{-1600, 3200}};
  RoomRun run(room);
  run.learnEmptyRoom();
  run.meet();
  // 2.25 m/s at 30 frames per second: a brisk walk.
  for (int frame = 0; frame < 40; ++frame) {
    run.room().people[0].xMm = -1600.0f + 75.0f * float(frame);
    run.step();
    ASSERT_EQ(run.idOf(0), 1) << "frame " << frame;
    ASSERT_EQ(run.userIds(), (std::set<uint16_t>{1})) << "frame " << frame;
  }
}

TEST(PeopleAnalysis, KeepsAPersonWhoIsPartlyHidden) {
  Room room = tiltedRoom();
  room.boxes = {{-600, 600, 0, 1100, 2200, 2500}};  // a counter in front of the walkway
  room.people = {{-1500, 3200}};
  RoomRun run(room);
  run.learnEmptyRoom();
  run.meet();
  for (int frame = 0; frame < 40; ++frame) {
    run.room().people[0].xMm = -1500.0f + 75.0f * float(frame);
    run.step();
    ASSERT_EQ(run.idOf(0), 1) << "frame " << frame;
    ASSERT_EQ(run.userIds(), (std::set<uint16_t>{1})) << "frame " << frame;
  }
}

TEST(PeopleAnalysis, APersonStandingStillStaysAUser) {
  Room room = tiltedRoom();
  room.people = {{200, 2800}};
  RoomRun run(room);
  run.learnEmptyRoom();
  run.meet();
  ASSERT_EQ(run.idOf(0), 1);
  run.hold(10.0);
  EXPECT_EQ(run.idOf(0), 1);
  EXPECT_GE(run.iouOf(0), 0.9);
  EXPECT_EQ(run.userIds(), (std::set<uint16_t>{1}));
}

TEST(PeopleAnalysis, ALostIdIsKeptForTwoSecondsThenTheLowestFreeIdIsReused) {
  Room room = tiltedRoom();
  room.people = {{-1200, 3000}, {1200, 3000}};
  RoomRun run(room);
  run.learnEmptyRoom();
  run.meet();
  ASSERT_EQ(run.idOf(0), 1);
  ASSERT_EQ(run.idOf(1), 2);

  // The first person is gone and, in the same frame, someone else comes in far from where they
  // stood: id 1 waits for the first person to come back.
  run.room().people[0] = {0, 4400};
  run.meet();
  EXPECT_EQ(run.idOf(1), 2);
  EXPECT_EQ(run.idOf(0), 3);
  EXPECT_EQ(run.userIds(), (std::set<uint16_t>{2, 3}));

  // Two seconds later id 1 is free again and goes to the next newcomer.
  run.hold(2.1);
  run.room().people.push_back({-900, 2600});
  run.meet();
  EXPECT_EQ(run.idOf(2), 1);
  EXPECT_EQ(run.userIds(), (std::set<uint16_t>{1, 2, 3}));

  // Nobody left: every user is lost at once.
  run.room().people.clear();
  run.step();
  EXPECT_TRUE(run.userIds().empty());
  EXPECT_TRUE(run.labelsInMap().empty());
}

TEST(PeopleAnalysis, SomeoneHiddenForASecondComesBackWithTheirId) {
  Room room = tiltedRoom();
  room.people = {{-600, 3200}, {900, 3000}};
  RoomRun run(room);
  run.learnEmptyRoom();
  run.meet();
  const uint16_t hidden = run.idOf(0);
  const uint16_t staying = run.idOf(1);
  ASSERT_NE(hidden, 0);
  ASSERT_NE(staying, 0);
  const Person away = run.room().people[0];
  run.room().people.erase(run.room().people.begin());
  run.step();
  run.hold(1.0);
  EXPECT_EQ(run.userIds(), (std::set<uint16_t>{staying}));
  run.room().people.insert(run.room().people.begin(), away);
  run.meet();
  EXPECT_EQ(run.idOf(0), hidden);
  EXPECT_EQ(run.userIds(), (std::set<uint16_t>{hidden, staying}));
}

TEST(PeopleAnalysis, WithoutAFloorThereAreNoUsers) {
  Room room;
  room.pose = {1500, -10, 0};
  room.backWallZMm = 3500.0f;
  room.people = {{0, 2500}};
  RoomRun run(room);
  run.learnEmptyRoom();
  run.meet();
  EXPECT_FALSE(run.analysis().floor().has_value());
  EXPECT_TRUE(run.analysis().users().empty());
  EXPECT_TRUE(run.labelsInMap().empty());
}

}  // namespace
}  // namespace corvane::people
