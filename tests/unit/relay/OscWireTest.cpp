// OSC in and out of the relay: what the tracker sends is read back exactly, what is not the tracker's
// vocabulary is refused with its reason, and the relay's own messages have the tracker's bytes.
#include <gtest/gtest.h>

#include <oscpack/osc/OscOutboundPacketStream.h>

#include "OscWire.h"

namespace corvane::relay {
namespace {

// Turns pairs of hex digits into bytes, so "2f62" gives "/b". Spaces may stand between pairs but
// not inside one, and a lone digit at the end is dropped by the loop's bound.
std::string hexToBytes(const std::string& hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size();) {
    if (hex[i] == ' ') {
      ++i;
      // Back to the bound check first, so that a trailing space cannot lead to reading a pair that
      // is not there.
      continue;
    }
    out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    i += 2;
  }
  return out;
}

// The tracker's "/birth 3", byte for byte.
const std::string kBirth3 =
    hexToBytes("2362756e 646c6500 00000000 00000001 00000010 2f626972 74680000 2c690000 00000003");

// Lets build write into a packet stream and returns the bytes. The stream throws when a packet
// outgrows the 1024 bytes, so a larger message needs a larger buffer.
template <typename Build>
std::string encode(Build build) {
  char buffer[1024];
  osc::OutboundPacketStream p(buffer, sizeof buffer);
  build(p);
  // Takes the length along, because OSC pads with zero bytes and a string made from the pointer
  // alone would end at the first one.
  return std::string(p.Data(), p.Size());
}

TEST(OscWire, ReadsTheTrackersMessages) {
  const DecodedDatagram birth = decodeDatagram(kBirth3.data(), kBirth3.size());
  ASSERT_EQ(birth.error, "");
  ASSERT_EQ(birth.messages.size(), 1u);
  EXPECT_EQ(birth.messages[0].kind, MessageKind::Birth);
  EXPECT_EQ(birth.messages[0].slot, 3);
  // The first 20 bytes are the bundle's: 8 for "#bundle" with its zero, 8 for the time tag and 4
  // for the element's size. What is left is the message itself.
  EXPECT_EQ(birth.messages[0].element, kBirth3.substr(20));

  // The C++ type of each literal picks its OSC type tag, so the f suffix matters: a plain -250.5
  // would be sent as a double and no longer match "iffiiiii".
  const std::string track = encode([](auto& p) {
    p << osc::BeginBundleImmediate << osc::BeginMessage("/track") << 16 << -250.5f << 3200.25f << 1 << 2 << 3 << 4
      << 99 << osc::EndMessage << osc::EndBundle;
  });
  const DecodedDatagram t = decodeDatagram(track.data(), track.size());
  ASSERT_EQ(t.error, "");
  ASSERT_EQ(t.messages.size(), 1u);
  const TrackerMessage& m = t.messages[0];
  EXPECT_EQ(m.kind, MessageKind::Track);
  EXPECT_EQ(m.slot, 16);
  // Exact comparison is right here: both numbers have an exact 32-bit float form, and OSC carries
  // those bits as they are.
  EXPECT_EQ(m.track.floorXMm, -250.5f);
  EXPECT_EQ(m.track.floorZMm, 3200.25f);
  EXPECT_EQ(m.track.spans, (std::array<int32_t, 4>{1, 2, 3, 4}));
  EXPECT_EQ(m.track.size, 99);
  // Passed on unchanged, the tracker's own bytes go out again.
  EXPECT_EQ(bundledForm(m), track);
}

TEST(OscWire, ABundleOfSeveralMessagesAndAPlainMessageAreReadInOrder) {
  // The inner bundle sits between two messages, so the expected order shows that it is read where
  // it stands and not after the rest.
  const std::string bundle = encode([](auto& p) {
    p << osc::BeginBundleImmediate << osc::BeginMessage("/death") << 2 << osc::EndMessage << osc::BeginBundleImmediate
      << osc::BeginMessage("/hello") << "x" << osc::EndMessage << osc::EndBundle << osc::BeginMessage("/start") << 5
      << osc::EndMessage << osc::EndBundle;
  });
  const DecodedDatagram d = decodeDatagram(bundle.data(), bundle.size());
  ASSERT_EQ(d.error, "");
  ASSERT_EQ(d.messages.size(), 3u);
  EXPECT_EQ(d.messages[0].kind, MessageKind::Death);
  // An address outside the vocabulary is no error; it is kept as Other, and the messages after it
  // are still read.
  EXPECT_EQ(d.messages[1].kind, MessageKind::Other);
  EXPECT_EQ(d.messages[2].kind, MessageKind::Start);
  EXPECT_EQ(d.messages[2].slot, 5);

  const std::string plain = encode([](auto& p) { p << osc::BeginMessage("/randinit") << 7 << osc::EndMessage; });
  const DecodedDatagram r = decodeDatagram(plain.data(), plain.size());
  ASSERT_EQ(r.messages.size(), 1u);
  EXPECT_EQ(r.messages[0].kind, MessageKind::Randinit);
  // A message that came without a bundle has no header to strip, so its plain form is the whole
  // datagram.
  EXPECT_EQ(plainForm(r.messages[0]), plain);
}

// A refused datagram gives a reason and no messages, whether its OSC form, its arguments or its
// slot is at fault.
TEST(OscWire, RefusesWhatItCannotRead) {
  struct Case {
    std::string name;
    std::string bytes;
    std::string reasonStart;
  };
  std::string deep;
  {
    char buffer[4096];
    osc::OutboundPacketStream p(buffer, sizeof buffer);
    for (int i = 0; i < 10; ++i) p << osc::BeginBundleImmediate;
    p << osc::BeginMessage("/birth") << 1 << osc::EndMessage;
    // Each bundle has to be closed again, since closing is what fills in the size field of a
    // nested one.
    for (int i = 0; i < 10; ++i) p << osc::EndBundle;
    deep.assign(p.Data(), p.Size());
  }
  // Literals with zero bytes need their length, or they would end at the first zero. Cut to 32 of
  // its 36 bytes, the birth lacks its slot while its size field still says 16; the next row claims
  // 0x100 = 256 bytes where 16 follow. Slots 0 and 17 lie just outside either end of the range.
  const std::vector<Case> cases = {
      {"empty", "", "a datagram of 0 bytes"},
      {"odd size", "/bir", "not OSC"},
      {"no type tags", std::string("/birth\0\0", 8) + std::string("\0\0\0\3", 4), "not OSC"},
      {"cut short", kBirth3.substr(0, 32), "not OSC"},
      {"element size past the end", kBirth3.substr(0, 16) + hexToBytes("00000100") + kBirth3.substr(20), "not OSC"},
      {"float slot", encode([](auto& p) { p << osc::BeginMessage("/birth") << 1.0f << osc::EndMessage; }),
       "/birth has arguments \"f\", not \"i\""},
      {"short track", encode([](auto& p) { p << osc::BeginMessage("/track") << 1 << 2.0f << osc::EndMessage; }),
       "/track has arguments \"if\", not \"iffiiiii\""},
      {"slot 0", encode([](auto& p) { p << osc::BeginMessage("/death") << 0 << osc::EndMessage; }),
       "/death for slot 0, outside 1 to 16"},
      {"slot 17", encode([](auto& p) { p << osc::BeginMessage("/start") << 17 << osc::EndMessage; }),
       "/start for slot 17, outside 1 to 16"},
      {"nested too deep", deep, "bundles nested too deep"},
  };
  for (const Case& c : cases) {
    const DecodedDatagram d = decodeDatagram(c.bytes.data(), c.bytes.size());
    // Compares only the start, which leaves the text after "not OSC" free to change.
    EXPECT_EQ(d.error.substr(0, c.reasonStart.size()), c.reasonStart) << c.name << ": " << d.error;
    EXPECT_TRUE(d.messages.empty()) << c.name;
  }
}

TEST(OscWire, WithoutTheVocabularyOnlyTheOscFormCounts) {
  const std::string floatSlot = encode([](auto& p) { p << osc::BeginMessage("/birth") << 1.0f << osc::EndMessage; });
  // With false as the last argument, the float slot that is refused above passes, because the
  // message is well-formed OSC.
  const DecodedDatagram d = decodeDatagram(floatSlot.data(), floatSlot.size(), false);
  EXPECT_EQ(d.error, "");
  ASSERT_EQ(d.messages.size(), 1u);
  EXPECT_EQ(d.messages[0].element, floatSlot);
  // The form is still checked: these four bytes hold an address with no end and no type tags.
  EXPECT_NE(decodeDatagram("/bir", 4, false).error, "");
}

TEST(OscWire, TheRelaysOwnMessagesHaveTheTrackersBytes) {
  EXPECT_EQ(bundledForm(makeSlotMessage(MessageKind::Birth, 3)), kBirth3);
  const std::string randinit = bundledForm(makeSlotMessage(MessageKind::Randinit, 16));
  // "/randinit" with its zero is padded to 12 bytes; 4 for ",i" and 4 for the slot make 20, or
  // 0x14, and the bundle's 20 bring it to 40.
  EXPECT_EQ(randinit.size(), 40u);
  EXPECT_EQ(randinit.substr(16, 4), hexToBytes("00000014"));
  TrackFigures f;
  f.floorXMm = -250.5f;
  f.floorZMm = 1000;
  f.spans = {10, 20, 30, 40};
  f.size = 5000;
  const std::string track = bundledForm(makeTrackMessage(2, f));
  // 8 bytes of address, 12 of type tags and 8 arguments of 4 bytes make 52, plus the bundle's 20.
  // The arguments therefore start at byte 40, slot first and then x.
  ASSERT_EQ(track.size(), 72u);
  EXPECT_EQ(track.substr(40, 4), hexToBytes("00000002"));
  // -250.5 as a big-endian 32-bit float.
  EXPECT_EQ(track.substr(44, 4), hexToBytes("c37a8000"));
  EXPECT_EQ(plainForm(makeTrackMessage(2, f)), track.substr(20));
}

}  // namespace
}  // namespace corvane::relay
