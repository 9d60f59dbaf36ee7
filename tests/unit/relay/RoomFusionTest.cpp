// One room from several sensors: who is one person, who keeps which slot, whose figures go out.
// Sensors here look along +z with no tilt, so a room position is the tracker's floor position plus the
// sensor's place, and the cases read in room millimetres.
#include <gtest/gtest.h>

#include "RoomFusion.h"

namespace corvane::relay {
namespace {

class Room {
 public:
  explicit Room(std::vector<SensorPlacement> sensors) : sensors_(sensors), fusion_(sensors, 0) {}

  // Sensor `input`'s slot `slot` sees a person at room (x, z) with this size, at time ms.
  void see(std::size_t input, int32_t slot, double x, double z, int32_t size, int64_t ms) {
    TrackFigures f;
    f.floorXMm = static_cast<float>(x - sensors_[input].xMm);
    f.floorZMm = static_cast<float>(z - sensors_[input].zMm);
    f.size = size;
    f.spans = {static_cast<int32_t>(input), 0, 0, 0};  // which sensor's figures went out
    fusion_.onMessage(input, makeTrackMessage(slot, f), ms, out_);
  }
  void lose(std::size_t input, int32_t slot, int64_t ms) {
    fusion_.onMessage(input, makeSlotMessage(MessageKind::Death, slot), ms, out_);
  }

  // What went out since the last call, as "birth 1", "track 1 from 0 at (x, z)", "death 1".
  std::vector<std::string> sent() {
    std::vector<std::string> lines;
    for (const TrackerMessage& m : out_) {
      std::string line = std::string(addressOf(m.kind)).substr(1) + " " + std::to_string(m.slot);
      if (m.kind == MessageKind::Track) {
        line += " from " + std::to_string(m.track.spans[0]) + " at (" + std::to_string(static_cast<int>(m.track.floorXMm)) +
                ", " + std::to_string(static_cast<int>(m.track.floorZMm)) + ")";
      }
      if (m.kind != MessageKind::Randinit && m.kind != MessageKind::Start) lines.push_back(line);
    }
    out_.clear();
    return lines;
  }

  std::size_t people() const { return fusion_.peopleInRoom(); }

 private:
  std::vector<SensorPlacement> sensors_;
  RoomFusion fusion_;
  std::vector<TrackerMessage> out_;
};

using Lines = std::vector<std::string>;
const std::vector<SensorPlacement> kTwoSensors = {{-2000, 0, 0, 0}, {2000, 0, 0, 0}};

TEST(RoomFusion, APersonInTheOverlapIsOnePersonAndKeepsTheSlotAcrossTheHandover) {
  Room room(kTwoSensors);
  room.see(0, 4, -1000, 4000, 1000, 0);
  EXPECT_EQ(room.sent(), (Lines{"birth 1", "track 1 from 0 at (-1000, 4000)"}));
  // The second sensor sees the same person 200 mm off: one person, the first sensor's figures.
  room.see(1, 9, -800, 4000, 1000, 10);
  EXPECT_EQ(room.sent(), Lines{});
  room.see(0, 4, -900, 4000, 1000, 33);
  EXPECT_EQ(room.sent(), (Lines{"track 1 from 0 at (-900, 4000)"}));
  // Leaving the first view: the second sensor goes on with the same slot.
  room.lose(0, 4, 40);
  EXPECT_EQ(room.sent(), Lines{});
  room.see(1, 9, -700, 4000, 1000, 66);
  room.see(1, 9, -600, 4000, 1000, 100);
  EXPECT_EQ(room.sent(), (Lines{"track 1 from 1 at (-700, 4000)", "track 1 from 1 at (-600, 4000)"}));
  room.lose(1, 9, 133);
  EXPECT_EQ(room.sent(), (Lines{"death 1"}));
  EXPECT_EQ(room.people(), 0u);
}

TEST(RoomFusion, TheSensorThatSeesMoreOfThePersonTakesOverOnlyByAClearMargin) {
  Room room(kTwoSensors);
  room.see(0, 1, 0, 4000, 1000, 0);
  room.see(1, 1, 50, 4000, 1200, 1);
  room.see(0, 1, 0, 4000, 1000, 33);
  EXPECT_EQ(room.sent(), (Lines{"birth 1", "track 1 from 0 at (0, 4000)", "track 1 from 0 at (0, 4000)"}));
  room.see(1, 1, 50, 4000, 1300, 34);
  room.see(0, 1, 0, 4000, 1000, 66);
  room.see(1, 1, 50, 4000, 1300, 67);
  EXPECT_EQ(room.sent(), (Lines{"track 1 from 1 at (50, 4000)", "track 1 from 1 at (50, 4000)"}));
  // Back to about even: the second sensor keeps the person.
  room.see(0, 1, 0, 4000, 1200, 99);
  room.see(1, 1, 50, 4000, 1100, 100);
  EXPECT_EQ(room.sent(), (Lines{"track 1 from 1 at (50, 4000)"}));
}

TEST(RoomFusion, PeopleCloseTogetherStayApartAndSomeoneBeyondTheGateIsSomeoneElse) {
  Room room(kTwoSensors);
  // Shoulder to shoulder, both seen by both sensors.
  room.see(0, 1, -225, 4000, 1000, 0);
  room.see(0, 2, 225, 4000, 1000, 0);
  room.see(1, 1, 200, 4000, 1000, 1);
  room.see(1, 2, -200, 4000, 1000, 1);
  EXPECT_EQ(room.people(), 2u);
  EXPECT_EQ(room.sent(), (Lines{"birth 1", "track 1 from 0 at (-225, 4000)", "birth 2", "track 2 from 0 at (225, 4000)"}));
  // A newcomer 700 mm from anyone, seen by one sensor.
  room.see(1, 3, 925, 4000, 1000, 2);
  EXPECT_EQ(room.sent(), (Lines{"birth 3", "track 3 from 1 at (925, 4000)"}));
  // One sensor never gives one person two tracks: its second track near person 1 is someone else.
  room.see(0, 5, -200, 4100, 1000, 3);
  EXPECT_EQ(room.sent(), (Lines{"birth 4", "track 4 from 0 at (-200, 4100)"}));
}

TEST(RoomFusion, ATrackThatStraysFarFromItsPersonIsLetGo) {
  Room room(kTwoSensors);
  room.see(0, 1, 0, 4000, 1000, 0);
  room.see(1, 1, 0, 4000, 900, 1);
  room.sent();
  // 900 mm off: within the release distance, still the same person.
  room.see(1, 1, 900, 4000, 900, 33);
  EXPECT_EQ(room.people(), 1u);
  // 1100 mm off: two people after all.
  room.see(1, 1, 1100, 4000, 900, 66);
  EXPECT_EQ(room.sent(), (Lines{"birth 2", "track 2 from 1 at (1100, 4000)"}));
  EXPECT_EQ(room.people(), 2u);
}

TEST(RoomFusion, AcrossAGapTheGateWidensWhileThePersonIsNotSeen) {
  Room room(kTwoSensors);
  room.see(0, 1, 0, 4000, 1000, 0);
  // The first sensor's track falls quiet (its death is held upstream); 400 ms later the second sensor
  // sees someone 900 mm on: within the widened gate, the same person, and the quiet primary gives way.
  room.see(1, 2, 900, 4000, 1000, 400);
  room.lose(0, 1, 500);
  room.see(1, 2, 950, 4000, 1000, 533);
  EXPECT_EQ(room.sent(), (Lines{"birth 1", "track 1 from 0 at (0, 4000)", "track 1 from 1 at (900, 4000)",
                                "track 1 from 1 at (950, 4000)"}));
}

TEST(RoomFusion, APersonTakenUpAgainUnderAnotherSlotOfTheSameSensorKeepsTheRoomSlot) {
  Room room(kTwoSensors);
  room.see(0, 1, 0, 4000, 1000, 0);
  room.see(0, 1, 30, 4000, 1000, 33);
  // The tracker loses them (the death of slot 1 is held upstream) and finds them again as slot 2.
  room.see(0, 2, 200, 4000, 1000, 400);
  room.lose(0, 1, 500);
  room.see(0, 2, 230, 4000, 1000, 533);
  EXPECT_EQ(room.sent(), (Lines{"birth 1", "track 1 from 0 at (0, 4000)", "track 1 from 0 at (30, 4000)",
                                "track 1 from 0 at (200, 4000)", "track 1 from 0 at (230, 4000)"}));
  // While that track is fresh, a second track of the same sensor there is someone else.
  room.see(0, 3, 300, 4000, 1000, 540);
  EXPECT_EQ(room.sent(), (Lines{"birth 2", "track 2 from 0 at (300, 4000)"}));
}

TEST(RoomFusion, AFreedSlotIsTheFirstOneGivenAgain) {
  Room room(kTwoSensors);
  room.see(0, 1, -3000, 4000, 1000, 0);
  room.see(0, 2, -1000, 4000, 1000, 0);
  room.see(1, 1, 3000, 4000, 1000, 0);
  room.lose(0, 1, 10);
  room.see(1, 2, 1000, 6000, 1000, 20);
  EXPECT_EQ(room.sent(), (Lines{"birth 1", "track 1 from 0 at (-3000, 4000)", "birth 2", "track 2 from 0 at (-1000, 4000)",
                                "birth 3", "track 3 from 1 at (3000, 4000)", "death 1", "birth 1",
                                "track 1 from 1 at (1000, 6000)"}));
}

}  // namespace
}  // namespace corvane::relay
