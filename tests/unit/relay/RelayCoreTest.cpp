// The relay from bytes in to bytes out, without sockets.
#include <gtest/gtest.h>

#include <oscpack/osc/OscOutboundPacketStream.h>

#include "OscWire.h"
#include "RelayCore.h"

namespace corvane::relay {
namespace {

// Bytes as a tracker would send them. The position goes only into a track; for the other kinds x
// and z are ignored.
std::string trackerDatagram(MessageKind kind, int32_t slot, float x = 0, float z = 0) {
  TrackFigures f;
  f.floorXMm = x;
  f.floorZMm = z;
  f.size = 1000;
  return bundledForm(kind == MessageKind::Track ? makeTrackMessage(slot, f) : makeSlotMessage(kind, slot));
}

TEST(RelayCore, WithNothingAskedForEveryDatagramPassesUnchanged) {
  RelayCore core(CoreSettings{});
  char buffer[256];
  osc::OutboundPacketStream p(buffer, sizeof buffer);
  // A time tag other than "immediately", an unknown address and a double: all three would be at
  // risk if the relay rebuilt the datagram instead of passing its bytes on.
  p << osc::BeginBundle(12345) << osc::BeginMessage("/birth") << 2 << osc::EndMessage << osc::BeginMessage("/anything")
    << "text" << 1.5 << osc::EndMessage << osc::EndBundle;
  const std::string twoMessages(p.Data(), p.Size());
  std::vector<Outgoing> out;
  for (const std::string& d : {trackerDatagram(MessageKind::Birth, 3), twoMessages, trackerDatagram(MessageKind::Death, 3)}) {
    // Appends to out and does not clear it, so one list collects the output of all three
    // datagrams.
    core.onDatagram(0, d.data(), d.size(), 0, out);
  }
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].bundled, trackerDatagram(MessageKind::Birth, 3));
  EXPECT_EQ(out[0].plain, std::vector<std::string>{trackerDatagram(MessageKind::Birth, 3).substr(20)});
  EXPECT_EQ(out[1].bundled, twoMessages);
  // One datagram stays one outgoing entry, but without a bundle each message has to travel by
  // itself, so there are two plain forms.
  ASSERT_EQ(out[1].plain.size(), 2u);
  // Checked without the vocabulary, since "/anything" is not a tracker message.
  EXPECT_EQ(decodeDatagram(out[1].plain[1].data(), out[1].plain[1].size(), false).error, "");
  EXPECT_EQ(out[2].bundled, trackerDatagram(MessageKind::Death, 3));

  // Eight bytes, a multiple of four as OSC asks, so it is the content that is refused and not the
  // length.
  const std::string garbage = "not osc!";
  core.onDatagram(0, garbage.data(), garbage.size(), 0, out);
  EXPECT_EQ(out.size(), 3u);
  EXPECT_EQ(core.refusals(0).count, 1u);
  EXPECT_NE(core.refusals(0).lastReason, "");
}

TEST(RelayCore, ARoomSendsRoomSlotsAndTheSilenceTimeEndsThem) {
  CoreSettings settings;
  settings.inputs = 2;
  settings.times.silenceMs = 1000;
  // Both sensors face straight ahead without tilt, so a room position is the sensor's x plus the
  // tracker's x. With the surface distance below at 0, z stays as sent.
  settings.room = std::vector<SensorPlacement>{{-2000, 0, 0, 0}, {2000, 0, 0, 0}};
  settings.surfaceToAxisMm = 0;
  RelayCore core(settings);
  std::vector<Outgoing> out;
  auto feed = [&](std::size_t input, const std::string& d, int64_t ms) { core.onDatagram(input, d.data(), d.size(), ms, out); };
  // The tracker's slot numbers do not reach the output: input 0's slot 5 becomes person 1 and
  // input 1's slot 7 becomes person 2.
  feed(0, trackerDatagram(MessageKind::Birth, 5), 0);
  feed(0, trackerDatagram(MessageKind::Track, 5, 1900, 4000), 0);  // room (-100, 4000)
  // Only 50 mm from person 1, so it joins them and sends nothing of its own; the list below has no
  // second track for person 1.
  feed(1, trackerDatagram(MessageKind::Track, 2, -2050, 4000), 10);  // room (-50, 4000): the same person
  feed(1, trackerDatagram(MessageKind::Track, 7, 0, 3000), 20);      // room (2000, 3000): someone else
  std::vector<std::string> seen;
  for (const Outgoing& o : out) {
    const auto d = decodeDatagram(o.bundled.data(), o.bundled.size());
    // Must hold before messages[0] is read on the next line.
    ASSERT_EQ(d.error, "");
    seen.push_back(std::string(addressOf(d.messages[0].kind)) + " " + std::to_string(d.messages[0].slot));
    EXPECT_EQ(o.plain, std::vector<std::string>{o.bundled.substr(20)});
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"/birth 1", "/randinit 1", "/start 1", "/track 1", "/birth 2", "/randinit 2",
                                            "/start 2", "/track 2"}));
  const auto firstTrack = decodeDatagram(out[3].bundled.data(), out[3].bundled.size()).messages[0];
  EXPECT_FLOAT_EQ(firstTrack.track.floorXMm, -100);
  EXPECT_FLOAT_EQ(firstTrack.track.floorZMm, 4000);

  // Input 0 falls silent, but its person is still seen by input 1; input 1's other person falls
  // silent and dies, and person 1 dies when input 1 falls silent about them too.
  EXPECT_EQ(core.nextDeadlineMs(), 1000);
  // Moves the end of input 1's view of person 1 from 1010 to 1900, while slot 7 is left to run
  // out.
  feed(1, trackerDatagram(MessageKind::Track, 2, -2050, 4000), 900);
  // Drops what the datagrams sent, so that the checks below see only what the passing of time
  // brings.
  out.clear();
  core.onTime(1000, out);
  EXPECT_TRUE(out.empty());
  // Slot 7 was last heard at 20, so its 1000 ms are over now and person 2 ends.
  core.onTime(1020, out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].bundled, bundledForm(makeSlotMessage(MessageKind::Death, 2)));
  out.clear();
  // 900 + 1000: the last input that saw person 1 has gone quiet too.
  core.onTime(1900, out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].bundled, bundledForm(makeSlotMessage(MessageKind::Death, 1)));
}

}  // namespace
}  // namespace corvane::relay
