// The slot walk's messages as a receiver sees them: each frame is scanned, walked, and every message is
// built and sent as the application does, then caught on a real UDP socket and decoded.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "FloorGeometry.h"
#include "FovConversion.h"
#include "OscDecode.h"
#include "SlotWalk.h"
#include "TestFrame.h"
#include "TrackerMessages.h"
#include "UdpReceiver.h"
#include "ofxOsc.h"

namespace corvane {
namespace {

using test::OscMessageSeen;

// This wait is spent in full only when a datagram is missing, so it can be generous without
// slowing a passing run.
constexpr auto kDatagramTimeout = std::chrono::milliseconds(2000);
// This one is spent in full by each passing check for silence, so it is short; a datagram that
// came later than this would go unnoticed.
constexpr auto kQuietAfterLastDatagram = std::chrono::milliseconds(50);

// Sends what the walk asks for: a fresh message per datagram, built, sent and discarded.
class SendingHandler : public SlotWalkHandler {
 public:
  // The sender and the floor are held by reference and must outlive the handler; runFrame keeps
  // the floor on its stack for that long.
  SendingHandler(ofxOscSender& sender, const FloorState& floor, ProjectiveToRealWorld convert)
      : sender_(sender), floor_(floor), convert_(std::move(convert)) {}
  // Counts the messages handed to the sender. runFrame waits for exactly this many datagrams, so a
  // new send must raise it too.
  int sent = 0;

  void sendBirthTriple(int slot) override {
    sendSlotMessage("/birth", slot);
    sendSlotMessage("/randinit", slot);
    sendSlotMessage("/start", slot);
  }
  void updateUser(int slot, const UserStats& stats, UserData& data) override {
    // The refresh comes before the early return, so the centre and box follow the person even in
    // frames without a track message. It also supplies the figures that trackFigures reads.
    refreshUser(stats, data);
    const std::optional<TrackFigures> track = trackFigures(stats, data, floor_, convert_);
    // An unknown floor or a failed conversion sends nothing and leaves the count alone.
    if (!track) return;
    ofxOscMessage message = trackMessage(slot, *track);
    sender_.sendMessage(message);
    ++sent;
  }
  void sendDeath(int slot) override { sendSlotMessage("/death", slot); }

 private:
  void sendSlotMessage(const char* address, int slot) {
    ofxOscMessage message = slotMessage(address, slot);
    sender_.sendMessage(message);
    ++sent;
  }

  ofxOscSender& sender_;
  const FloorState& floor_;
  ProjectiveToRealWorld convert_;
};

// A person as a filled rectangle of one label at one depth; columns and rows inclusive.
struct Person {
  uint16_t label;
  int x0;
  int y0;
  int x1;
  int y1;
  uint16_t depthMm;
};

// The floor of most cases: a sensor looking slightly down at a floor 1.6 m below it, normal
// (0, 0.8, -0.6) through (0, -1000, 2000).
FloorPlane tiltedFloor() { return FloorPlane{{0.0f, 0.8f, -0.6f}, {0.0f, -1000.0f, 2000.0f}}; }

// The tracker's per-frame slot work between a frame and the socket.
class Tracker {
 public:
  // The members are constructed before this body runs, so the receiver can already tell its port.
  Tracker() { sender_.setup("127.0.0.1", receiver_.port()); }

  // Kept from one runFrame to the next: whether a label counts as a birth, an update or a death
  // depends on the previous frame.
  UserSlots slots{};
  test::FovConversion conversion;
  FloorPlane floorPlane = tiltedFloor();

  // Scans the frame, walks the slots, then collects what arrived. All messages of the frame are
  // sent before the first one is read, so they wait in the socket meanwhile.
  std::vector<OscMessageSeen> runFrame(const test::TestFrame& frame, bool floorKnown) {
    const FrameStats stats = test::scanned(frame);
    FloorState floor{};
    floor.valid = floorKnown;
    floor.plane = floorPlane;
    // The foot is derived from the plane only when the floor is known; otherwise it keeps its
    // initial value.
    if (floorKnown) floor.cameraFoot = cameraFootOf(floorPlane);
    SendingHandler handler(sender_, floor, conversion.function());
    walkSlots(stats, slots, handler);
    std::vector<OscMessageSeen> seen;
    // Reading stops at the first timeout, since each further missing datagram would cost another
    // full wait. The result is then shorter than the count, which is why callers assert its size
    // before indexing.
    for (int i = 0; i < handler.sent; ++i) {
      const auto datagram = receiver_.receive(kDatagramTimeout);
      if (!datagram) {
        ADD_FAILURE() << "datagram " << i + 1 << " of " << handler.sent << " did not arrive";
        break;
      }
      seen.push_back(test::decodeOscDatagram(*datagram));
    }
    return seen;
  }

  // Paints the people in the order given, so a later rectangle overwrites an earlier one where
  // they overlap.
  std::vector<OscMessageSeen> runFrame(const std::vector<Person>& people, bool floorKnown) {
    test::TestFrame frame;
    for (const Person& p : people) frame.fill(p.x0, p.y0, p.x1, p.y1, p.label, p.depthMm);
    return runFrame(frame, floorKnown);
  }

  // The other reads stop at the number of messages sent, so a surplus datagram left at the end is
  // found only by asking once more.
  void expectNoMoreDatagrams() {
    EXPECT_FALSE(receiver_.receive(kQuietAfterLastDatagram).has_value()) << "an unexpected datagram";
  }

 private:
  test::UdpReceiver receiver_;
  ofxOscSender sender_;
};

// "/track 3" for any message: its address and slot.
std::vector<std::string> headlines(const std::vector<OscMessageSeen>& messages) {
  std::vector<std::string> out;
  for (const OscMessageSeen& m : messages) {
    // A track carries the slot, two floats for the floor point and five integers for the four
    // spans and the size. The other messages carry the slot alone.
    EXPECT_EQ(m.typeTags, m.address == "/track" ? "iffiiiii" : "i") << test::describe(m);
    out.push_back(m.address + " " + std::to_string(m.intArg(0)));
  }
  return out;
}

std::vector<std::string> born(int slot) {
  const std::string s = std::to_string(slot);
  return {"/birth " + s, "/randinit " + s, "/start " + s};
}
std::vector<std::string> bornAndTracked(int slot) {
  std::vector<std::string> out = born(slot);
  out.push_back("/track " + std::to_string(slot));
  return out;
}
// Flattens the lists in the order given, so the expected messages can be put together slot by
// slot.
std::vector<std::string> join(std::vector<std::vector<std::string>> parts) {
  std::vector<std::string> out;
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

Person personWithLabel(uint16_t label) {
  // Side by side, 30 columns apart, so sixteen of them fit in one frame.
  const int x0 = 10 + 38 * (label - 1);
  // Label 1 covers columns 10 to 39 and label 16 columns 580 to 609, with 8 background columns
  // between neighbours. Depth grows with the label, from 1600 mm for label 1 to 3100 mm for label
  // 16.
  return Person{label, x0, 120, x0 + 29, 400, static_cast<uint16_t>(1500 + 100 * label)};
}

std::vector<Person> peopleWithLabels(std::vector<uint16_t> labels) {
  std::vector<Person> people;
  for (uint16_t label : labels) people.push_back(personWithLabel(label));
  return people;
}

std::vector<uint16_t> allSixteen() {
  std::vector<uint16_t> labels;
  for (uint16_t label = 1; label <= 16; ++label) labels.push_back(label);
  return labels;
}

// Expects all four messages of one slot before the first of the next, because the walk finishes a
// slot before it moves on.
std::vector<std::string> allSixteenBorn() {
  std::vector<std::vector<std::string>> parts;
  for (int slot = 1; slot <= 16; ++slot) parts.push_back(bornAndTracked(slot));
  return join(parts);
}

struct MessageFrame {
  std::vector<uint16_t> labels;
  bool floorKnown;
  std::vector<std::string> messages;
};

struct MessageCase {
  const char* name;
  std::vector<MessageFrame> frames;
  // False by default, so a case names it only when the conversion is to fail.
  bool conversionFails = false;
};

class MessageOrder : public ::testing::TestWithParam<MessageCase> {};

TEST_P(MessageOrder, ReachesTheReceiverInOrder) {
  // One tracker serves all frames of a case, so that births and deaths can follow from the frame
  // before.
  Tracker tracker;
  tracker.conversion.failing = GetParam().conversionFails;
  int frameNumber = 0;
  for (const MessageFrame& frame : GetParam().frames) {
    SCOPED_TRACE("frame " + std::to_string(++frameNumber));
    EXPECT_EQ(headlines(tracker.runFrame(peopleWithLabels(frame.labels), frame.floorKnown)), frame.messages);
  }
  // A surplus datagram in an earlier frame would already have shifted the messages of the next
  // one; this covers the last frame.
  tracker.expectNoMoreDatagrams();
}

// When the floor becomes known after the birth, only the track starts and the births are not
// repeated. A death is sent whether or not the floor is known, and also for a person who never had
// a track.
INSTANTIATE_TEST_SUITE_P(
    Cases, MessageOrder,
    ::testing::Values(
        MessageCase{"BirthWithTheFloorKnown", {{{3}, true, bornAndTracked(3)}}},
        MessageCase{"BirthWithTheFloorUnknown", {{{3}, false, born(3)}}},
        MessageCase{"PresentAbsentPresent",
                    {{{3}, true, bornAndTracked(3)}, {{}, true, {"/death 3"}}, {{3}, true, bornAndTracked(3)}}},
        MessageCase{"MixedFrame",
                    {{{1, 2}, true, join({bornAndTracked(1), bornAndTracked(2)})},
                     {{1, 5}, true, join({{"/track 1", "/death 2"}, bornAndTracked(5)})}}},
        MessageCase{"AllSixteenAtOnce", {{allSixteen(), true, allSixteenBorn()}}},
        MessageCase{"LabelChangesFromFiveToTwo",
                    {{{5}, true, bornAndTracked(5)}, {{2}, true, join({bornAndTracked(2), {"/death 5"}})}}},
        MessageCase{"FloorComesAndGoes",
                    {{{4}, false, born(4)},
                     {{4}, true, {"/track 4"}},
                     {{4}, false, {}},
                     {{4}, false, {}},
                     {{4}, true, {"/track 4"}},
                     {{}, false, {"/death 4"}}}},
        MessageCase{"LabelsBeyondSixteenGetNoSlot", {{{17}, true, {}}, {{17, 200}, true, {}}}},
        MessageCase{"FailedConversionSendsNoTrack",
                    {{{6}, true, born(6)}, {{6}, true, {}}, {{}, true, {"/death 6"}}},
                    true}),
    [](const ::testing::TestParamInfo<MessageCase>& info) { return std::string(info.param.name); });

TEST(TrackMessages, AllSixteenAtOnceAreSixtyFourDatagrams) {
  Tracker tracker;
  // Sixteen slots with three birth messages and one track each: 16 x 4 = 64.
  EXPECT_EQ(tracker.runFrame(peopleWithLabels(allSixteen()), true).size(), 64u);
  tracker.expectNoMoreDatagrams();
}

// What a "/track" must carry for a person, worked out here in double precision from the fixture's
// own geometry: the mean pixel, the formula conversion, the drop onto the floor and the camera foot.
struct ExpectedTrack {
  double floorX;
  double floorZ;
  int32_t leftSpan;
  int32_t rightSpan;
  int32_t upperSpan;
  int32_t lowerSpan;
  int32_t size;
};

// The floor point is measured from the camera foot, while the spans and the size start from the
// rounded-down centre. Working in double precision, apart from the application's code, keeps a
// shared rounding error from hiding.
ExpectedTrack expectedTrack(double meanColumn, double meanRow, double depthMm, int left, int right, int top,
                            int bottom, int count, const FloorPlane& plane) {
  const test::WorldPoint world = test::fovToWorld(meanColumn, meanRow, depthMm);
  const double nx = plane.normal.x, ny = plane.normal.y, nz = plane.normal.z;
  const double px = plane.point.x, py = plane.point.y, pz = plane.point.z;
  // The signed distance from the plane along its normal, which is true only for a normal of length
  // 1. Subtracting n x height drops the point onto the floor.
  const double height = (world.x - px) * nx + (world.y - py) * ny + (world.z - pz) * nz;
  const double footScale = nx * px + ny * py + nz * pz;  // the foot is n * (n . p)
  // The centre is rounded down before the spans are taken, so a half column goes to the right
  // span. For columns 150 to 229 at 2600 mm the mean is 189.5 and the centre 189: left 39 x 2600 =
  // 101400, right 40 x 2600 = 104000.
  const int centreX = static_cast<int>(std::floor(meanColumn));
  const int centreY = static_cast<int>(std::floor(meanRow));
  const int centreZ = static_cast<int>(std::floor(depthMm));
  return ExpectedTrack{world.x - nx * height - nx * footScale,
                       world.z - nz * height - nz * footScale,
                       (centreX - left) * centreZ,
                       (right - centreX) * centreZ,
                       (centreY - top) * centreZ,
                       (bottom - centreY) * centreZ,
                       static_cast<int32_t>(centreZ * std::sqrt(static_cast<double>(count)))};
}

ExpectedTrack expectedTrack(const Person& p, const FloorPlane& plane) {
  // Both ends are inclusive, hence the + 1: a one-pixel person has a count of 1, not 0.
  const int count = (p.x1 - p.x0 + 1) * (p.y1 - p.y0 + 1);
  // Dividing by 2.0 keeps the half that an even number of columns or rows gives. The mean depth is
  // the painted depth, as the rectangle has just one.
  return expectedTrack((p.x0 + p.x1) / 2.0, (p.y0 + p.y1) / 2.0, p.depthMm, p.x0, p.x1, p.y0, p.y1, count, plane);
}

// Single precision keeps about 7 digits; a millimetre position of a few metres is good to 0.01 mm.
constexpr double kFloorToleranceMm = 0.01;

void expectTrack(const OscMessageSeen& track, int slot, const ExpectedTrack& e) {
  SCOPED_TRACE(test::describe(track));
  ASSERT_EQ(track.address, "/track");
  // Checked before the arguments are read by position. A failed ASSERT leaves only this helper,
  // and the calling test goes on.
  ASSERT_EQ(track.typeTags, "iffiiiii");
  EXPECT_EQ(track.intArg(0), slot);
  EXPECT_NEAR(track.floatArg(1), e.floorX, kFloorToleranceMm);
  EXPECT_NEAR(track.floatArg(2), e.floorZ, kFloorToleranceMm);
  EXPECT_EQ(track.intArg(3), e.leftSpan);
  EXPECT_EQ(track.intArg(4), e.rightSpan);
  EXPECT_EQ(track.intArg(5), e.upperSpan);
  EXPECT_EQ(track.intArg(6), e.lowerSpan);
  EXPECT_EQ(track.intArg(7), e.size);
}

struct FigureCase {
  const char* name;
  Person person;
  FloorPlane floor;
};

class TrackFiguresOnTheWire : public ::testing::TestWithParam<FigureCase> {};

TEST_P(TrackFiguresOnTheWire, MatchTheGeometry) {
  const FigureCase& c = GetParam();
  Tracker tracker;
  tracker.floorPlane = c.floor;
  const std::vector<OscMessageSeen> messages = tracker.runFrame(std::vector<Person>{c.person}, true);
  // A first appearance gives the three birth messages and then the track, so the track is at index
  // 3.
  ASSERT_EQ(messages.size(), 4u);
  expectTrack(messages[3], c.person.label, expectedTrack(c.person, c.floor));
  tracker.expectNoMoreDatagrams();
}

// Only the sideways floor has a normal with an x part, so it alone moves the point across columns
// when dropping it; there n . p = 60 - 800 = -740.
INSTANTIATE_TEST_SUITE_P(
    Cases, TrackFiguresOnTheWire,
    ::testing::Values(
        FigureCase{"StandingLeftOfCentreOnATiltedFloor", {2, 150, 100, 229, 420, 2600}, tiltedFloor()},
        FigureCase{"FarRightOnALevelFloor", {9, 500, 200, 560, 330, 4200}, {{0, 1, 0}, {0, -1200, 0}}},
        FigureCase{"FloorTiltedSideways", {16, 300, 50, 339, 470, 3100}, {{0.6f, 0.8f, 0}, {100, -1000, 5000}}}),
    [](const ::testing::TestParamInfo<FigureCase>& info) { return std::string(info.param.name); });

TEST(TrackMessages, OnePixelPersonHasZeroSpansAndItsDepthAsSize) {
  Tracker tracker;
  const Person p{7, 320, 240, 320, 240, 1800};
  const auto messages = tracker.runFrame(std::vector<Person>{p}, true);
  ASSERT_EQ(messages.size(), 4u);
  expectTrack(messages[3], 7, expectedTrack(p, tiltedFloor()));
  // Arguments 3 to 6 are the spans. The centre and all four sides fall on the same pixel, so each
  // difference is 0.
  for (int arg = 3; arg <= 6; ++arg) EXPECT_EQ(messages[3].intArg(arg), 0) << "span " << arg;
  EXPECT_EQ(messages[3].intArg(7), 1800);
  // Slot 7 is at index 6.
  const UserData& slot = tracker.slots[6];
  EXPECT_EQ(slot.centreX, 320);
  EXPECT_EQ(slot.left, 320);
  EXPECT_EQ(slot.right, 320);
  EXPECT_EQ(slot.centreY, 240);
  EXPECT_EQ(slot.top, 240);
  EXPECT_EQ(slot.bottom, 240);
  EXPECT_EQ(slot.centreZ, 1800);
}

TEST(TrackMessages, PersonAtDepthZeroHasZeroSpansAndSize) {
  Tracker tracker;
  // The label decides whether a pixel belongs to a person, so depth 0 still counts and a track is
  // sent. Spans and size are multiplied by the centre depth and vanish.
  const Person p{8, 200, 100, 260, 300, 0};
  const auto messages = tracker.runFrame(std::vector<Person>{p}, true);
  ASSERT_EQ(messages.size(), 4u);
  expectTrack(messages[3], 8, expectedTrack(p, tiltedFloor()));
  for (int arg = 3; arg <= 7; ++arg) EXPECT_EQ(messages[3].intArg(arg), 0) << "argument " << arg;
  EXPECT_EQ(tracker.slots[7].centreZ, 0);
}

TEST(TrackMessages, LeftSpanIsFromTheIntegerCentre) {
  // Columns 90 to 110 at 2 m: centre 100, left 90, so the left span is 10 x 2000.
  Tracker tracker;
  const auto messages = tracker.runFrame(std::vector<Person>{{1, 90, 200, 110, 210, 2000}}, true);
  ASSERT_EQ(messages.size(), 4u);
  EXPECT_EQ(messages[3].intArg(3), 20000);
  // The right span is (110 - 100) x 2000, equal to the left because the centre is exact here.
  EXPECT_EQ(messages[3].intArg(4), 20000);
}

TEST(TrackMessages, FloorPointUsesTheUnroundedMean) {
  // Columns 100, 101, 100, 102 in two rows at 2000 to 2002 mm: mean (100.75, 50.5, 2000.75), centre
  // (100, 50, 2000). The spans and the size use the centre's depth 2000, the conversion the mean.
  test::TestFrame frame;
  frame.set(100, 50, 3, 2000);
  frame.set(101, 50, 3, 2001);
  frame.set(100, 51, 3, 2000);
  frame.set(102, 51, 3, 2002);
  Tracker tracker;
  const auto messages = tracker.runFrame(frame, true);
  ASSERT_EQ(messages.size(), 4u);
  ASSERT_EQ(tracker.conversion.received.size(), 1u);
  // The sums are 403, 202 and 8003 over 4 pixels. Quarters are exact in single precision, so plain
  // equality is right.
  EXPECT_EQ(tracker.conversion.received[0].x, 100.75f);
  EXPECT_EQ(tracker.conversion.received[0].y, 50.5f);
  EXPECT_EQ(tracker.conversion.received[0].z, 2000.75f);
  EXPECT_EQ(tracker.slots[2].centreX, 100);
  EXPECT_EQ(tracker.slots[2].centreY, 50);
  EXPECT_EQ(tracker.slots[2].centreZ, 2000);
  expectTrack(messages[3], 3, expectedTrack(100.75, 50.5, 2000.75, 100, 102, 50, 51, 4, tiltedFloor()));
  EXPECT_EQ(messages[3].intArg(4), 4000);  // right span (102 - 100) x 2000
  EXPECT_EQ(messages[3].intArg(7), 4000);  // size 2000 x sqrt(4)
}

TEST(TrackMessages, CentreAndBoxAreSetWhileTheFloorIsUnknown) {
  Tracker tracker;
  const Person p{3, 100, 150, 120, 260, 2500};
  // Without a floor only the birth messages go out, while the slot below is filled all the same.
  EXPECT_EQ(headlines(tracker.runFrame(std::vector<Person>{p}, false)), born(3));
  const UserData& slot = tracker.slots[2];
  EXPECT_TRUE(slot.alive);
  EXPECT_EQ(slot.centreX, 110);
  EXPECT_EQ(slot.centreY, 205);
  EXPECT_EQ(slot.centreZ, 2500);
  EXPECT_EQ(slot.left, 100);
  EXPECT_EQ(slot.right, 120);
  EXPECT_EQ(slot.top, 150);
  EXPECT_EQ(slot.bottom, 260);
  // The conversion is not even asked while the floor is unknown.
  EXPECT_TRUE(tracker.conversion.received.empty());
}

TEST(TrackMessages, AMovingPersonIsTrackedFrameAfterFrame) {
  Tracker tracker;
  for (int step = 0; step < 5; ++step) {
    SCOPED_TRACE("frame " + std::to_string(step + 1));
    // Over five frames the person moves from columns 100 to 160 to columns 260 to 320 and comes
    // closer, from 3000 mm to 2200 mm.
    const Person p{5, 100 + 40 * step, 120, 160 + 40 * step, 420, static_cast<uint16_t>(3000 - 200 * step)};
    const auto messages = tracker.runFrame(std::vector<Person>{p}, true);
    // Only the first frame has the births. The track is the last message either way, so back()
    // finds it.
    ASSERT_EQ(messages.size(), step == 0 ? 4u : 1u);
    expectTrack(messages.back(), 5, expectedTrack(p, tiltedFloor()));
  }
  tracker.expectNoMoreDatagrams();
}

}  // namespace
}  // namespace corvane
