// The walk's calls to its handler, and the figures it hands over, without any socket.
#include "SlotWalk.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FovConversion.h"

namespace corvane {
namespace {

// Logs every call in order, and that each call got the slot's own record and state.
class RecordingHandler : public SlotWalkHandler {
 public:
  // Both references are kept, so the stats and slots must outlive the handler.
  RecordingHandler(const FrameStats& stats, UserSlots& slots) : stats_(stats), slots_(slots) {}
  std::vector<std::string> events;

  void sendBirthTriple(int slot) override {
    // The flag is still false here and already true in updateUser, so the walk has to set it
    // between the two calls. Slots count from 1 and the arrays from 0, hence slot - 1.
    EXPECT_FALSE(slots_[slot - 1].alive) << "births come before the slot turns alive";
    events.push_back("births " + std::to_string(slot));
  }
  void updateUser(int slot, const UserStats& stats, UserData& data) override {
    // The addresses are compared, not the values: a copy of the record would fail here, and so
    // would a neighbouring slot with equal contents.
    EXPECT_EQ(&stats, &stats_[slot - 1]);
    EXPECT_EQ(&data, &slots_[slot - 1]);
    EXPECT_TRUE(data.alive);
    events.push_back("update " + std::to_string(slot));
  }
  void sendDeath(int slot) override { events.push_back("death " + std::to_string(slot)); }

 private:
  const FrameStats& stats_;
  UserSlots& slots_;
};

// One frame of the walk: the labels that have pixels, and the calls expected.
struct WalkFrame {
  // A label is also the number of its slot, so label 3 is expected to give events for slot 3.
  std::vector<int> present;
  std::vector<std::string> events;
};

struct WalkCase {
  const char* name;
  std::vector<WalkFrame> frames;
};

class WalkTable : public ::testing::TestWithParam<WalkCase> {};

TEST_P(WalkTable, CallsTheHandlerInSlotOrder) {
  // The slots live across all frames of a case, because births and deaths come from comparing the
  // alive flag of the last frame with the pixels of this one.
  UserSlots slots{};
  int frameNumber = 0;
  for (const WalkFrame& frame : GetParam().frames) {
    SCOPED_TRACE("frame " + std::to_string(++frameNumber));
    FrameStats stats{};
    // A positive count is what makes a label present; the other sums stay as they are, since the
    // recording handler never reads them.
    for (int label : frame.present) stats[label - 1].count = 10 * label;
    // A fresh handler for each frame keeps the events of earlier frames out of the comparison.
    RecordingHandler handler(stats, slots);
    walkSlots(stats, slots, handler);
    EXPECT_EQ(handler.events, frame.events);
    for (int slot = 1; slot <= kSlotCount; ++slot) {
      // After the walk the flag must agree with the pixel count in each slot, including those that
      // caused no call.
      EXPECT_EQ(slots[slot - 1].alive, stats[slot - 1].count > 0) << "slot " << slot;
    }
  }
}

// Calls are ordered by slot, not by kind. When label 5 turns into 2, the births of 2 come before
// the death of 5, and in the mixed frame the death of 2 falls between the update of 1 and the
// births of 5.
INSTANTIATE_TEST_SUITE_P(
    Cases, WalkTable,
    ::testing::Values(
        WalkCase{"NobodyThere", {{{}, {}}, {{}, {}}}},
        WalkCase{"BirthThenUpdateThenDeath",
                 {{{3}, {"births 3", "update 3"}}, {{3}, {"update 3"}}, {{}, {"death 3"}}, {{}, {}}}},
        WalkCase{"AbsentForOneFrameIsANewPerson",
                 {{{3}, {"births 3", "update 3"}}, {{}, {"death 3"}}, {{3}, {"births 3", "update 3"}}}},
        WalkCase{"MixedFrame",
                 {{{1, 2}, {"births 1", "update 1", "births 2", "update 2"}},
                  {{1, 5}, {"update 1", "death 2", "births 5", "update 5"}}}},
        WalkCase{"LabelChangesFromFiveToTwo",
                 {{{5}, {"births 5", "update 5"}}, {{2}, {"births 2", "update 2", "death 5"}}}},
        WalkCase{"FirstAndLastSlot",
                 {{{1, 16}, {"births 1", "update 1", "births 16", "update 16"}},
                  {{}, {"death 1", "death 16"}}}}),
    [](const ::testing::TestParamInfo<WalkCase>& info) { return std::string(info.param.name); });

// Fills the sums and the count only; tests that need a bounding box set the extreme points
// themselves.
UserStats statsOf(int32_t sumX, int32_t sumY, int64_t sumZ, int32_t count) {
  UserStats s{};
  s.sumX = sumX;
  s.sumY = sumY;
  s.sumZ = sumZ;
  s.count = count;
  return s;
}

struct CentreCase {
  const char* name;
  UserStats stats;
  int32_t centreX;
  int32_t centreY;
  int32_t centreZ;
};

class Centre : public ::testing::TestWithParam<CentreCase> {};

// The single-precision mean is rounded down to an integer. With 4 pixels, sums of 403, 803 and
// 8003 give means of 100.75, 200.75 and 2000.75, and so the centre (100, 200, 2000).
TEST_P(Centre, IsTheFloorOfTheSinglePrecisionMean) {
  const CentreCase& c = GetParam();
  UserData data{};
  refreshUser(c.stats, data);
  EXPECT_EQ(data.centreX, c.centreX);
  EXPECT_EQ(data.centreY, c.centreY);
  EXPECT_EQ(data.centreZ, c.centreZ);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Centre,
    ::testing::Values(
        CentreCase{"OnePixel", statsOf(17, 23, 2500, 1), 17, 23, 2500},
        CentreCase{"QuarterMeansRoundDown", statsOf(403, 803, 8003, 4), 100, 200, 2000},
        CentreCase{"DepthZero", statsOf(300, 600, 0, 3), 100, 200, 0},
        // 16799999 is not a float: it becomes 16800000, so the mean column is 168 exactly, though the
        // true mean is 167.99999.
        CentreCase{"SumsRoundToFloatBeforeDividing", statsOf(16799999, 0, 0, 100000), 168, 0, 0},
        // A depth sum beyond 32 bits (307200 pixels at 9 m) still gives its mean.
        CentreCase{"DepthSumBeyondThirtyTwoBits", statsOf(0, 0, int64_t{307200} * 9000, 307200), 0, 0, 9000}),
    [](const ::testing::TestParamInfo<CentreCase>& info) { return std::string(info.param.name); });

TEST(RefreshUser, TakesTheBoxFromTheDecidingCoordinates) {
  UserStats stats = statsOf(100, 100, 1000, 1);
  // Each extreme point decides one side of the box: x for left and right, y for top and bottom.
  // The other coordinates hold different numbers, so taking the wrong one shows up.
  stats.leftmost = {90, 1, 2};
  stats.rightmost = {115, 3, 4};
  stats.topmost = {5, 150, 6};
  stats.bottommost = {7, 260, 8};
  UserData data{};
  refreshUser(stats, data);
  EXPECT_EQ(data.left, 90);
  EXPECT_EQ(data.right, 115);
  EXPECT_EQ(data.top, 150);
  EXPECT_EQ(data.bottom, 260);
}

// A level floor 1.2 m below the sensor.
FloorState levelFloor() {
  FloorState floor{};
  floor.valid = true;
  floor.plane = FloorPlane{{0, 1, 0}, {0, -1200, 0}};
  // The foot of the perpendicular from the sensor at the origin: with the normal (0, 1, 0) it is
  // the plane point itself.
  floor.cameraFoot = Vec3f{0, -1200, 0};
  return floor;
}

TEST(TrackFigures, NoneWhileTheFloorIsUnknownAndNothingIsConverted) {
  FloorState floor = levelFloor();
  // Only the flag differs from a usable floor, so the missing result can have no other cause than
  // this.
  floor.valid = false;
  test::FovConversion conversion;
  const UserStats stats = statsOf(100, 100, 1000, 1);
  UserData data{};
  // trackFigures works from the centre and box in data, so refreshUser has to run first here and
  // in the tests below.
  refreshUser(stats, data);
  EXPECT_FALSE(trackFigures(stats, data, floor, conversion.function()).has_value());
  EXPECT_TRUE(conversion.received.empty());
}

TEST(TrackFigures, NoneWhenTheConversionFails) {
  test::FovConversion conversion;
  conversion.failing = true;
  const UserStats stats = statsOf(100, 100, 1000, 1);
  UserData data{};
  refreshUser(stats, data);
  EXPECT_FALSE(trackFigures(stats, data, levelFloor(), conversion.function()).has_value());
  // One recorded request shows that the floor was accepted and that the conversion was really
  // tried.
  EXPECT_EQ(conversion.received.size(), 1u);
}

TEST(TrackFigures, SpansAreSinglePrecisionProducts) {
  // Centre column 639, left 0, depth 65535: 639 x 65535 = 41876865 is not a float, and the nearest
  // float is 41876864. The right span is negative and is not clamped.
  UserStats stats = statsOf(639, 0, 65535, 1);
  // Only the deciding coordinates are set, as the other ones play no part in the box.
  stats.leftmost.x = 0;
  stats.rightmost.x = 600;
  stats.topmost.y = 0;
  stats.bottommost.y = 0;
  UserData data{};
  refreshUser(stats, data);
  test::FovConversion conversion;
  const auto figures = trackFigures(stats, data, levelFloor(), conversion.function());
  ASSERT_TRUE(figures.has_value());
  EXPECT_EQ(figures->leftSpan, 41876864);
  // (600 - 639) x 65535 = -2555865 is small enough for a float to hold exactly, so no rounding is
  // expected on this side.
  EXPECT_EQ(figures->rightSpan, -39 * 65535);
  EXPECT_EQ(figures->upperSpan, 0);
  EXPECT_EQ(figures->lowerSpan, 0);
  EXPECT_EQ(figures->size, 65535);
}

TEST(TrackFigures, SizeIsTruncatedFromDoublePrecision) {
  // 2000 x sqrt(2) = 2828.427..., 65535 x sqrt(307200) = 36323183.89...
  const struct {
    int32_t depth;
    int32_t count;
    int32_t size;
  } cases[] = {{2000, 2, 2828}, {1000, 4, 2000}, {65535, 307200, 36323183}};
  for (const auto& c : cases) {
    // The depth sum is depth x count, so the mean is the depth itself. The last case sums to
    // 20132352000, which needs the 64-bit type.
    const UserStats stats = statsOf(0, 0, int64_t{c.depth} * c.count, c.count);
    UserData data{};
    refreshUser(stats, data);
    test::FovConversion conversion;
    const auto figures = trackFigures(stats, data, levelFloor(), conversion.function());
    ASSERT_TRUE(figures.has_value());
    EXPECT_EQ(figures->size, c.size) << c.depth << " mm, " << c.count << " pixels";
  }
}

}  // namespace
}  // namespace corvane
