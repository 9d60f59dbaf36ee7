// The stream checker the fault runs and the soak rely on: it must accept what a correct tracker
// sends and name the first message of every kind of broken stream.
#include <gtest/gtest.h>

#include "SlotStream.h"

namespace corvane::test {
namespace {

// Builds a message whose type tags agree with its arguments. The slot is not checked, so that
// tests can send 0 or 17, and an address other than "/track" gets the single integer form.
OscMessageSeen msg(const std::string& address, int slot) {
  OscMessageSeen m;
  m.address = address;
  m.args.emplace_back(static_cast<int32_t>(slot));
  m.typeTags = "i";
  if (address == "/track") {
    m.args.emplace_back(1.5f);
    m.args.emplace_back(-2.0f);
    for (int i = 0; i < 5; ++i) m.args.emplace_back(static_cast<int32_t>(100 + i));
    m.typeTags = "iffiiiii";
  }
  return m;
}

// A complete triple leaves the slot alive and no triple open, so that any slot's messages may
// follow.
std::vector<OscMessageSeen> born(int slot) { return {msg("/birth", slot), msg("/randinit", slot), msg("/start", slot)}; }

// Lets a table row chain streams; the left side is taken by value and extended.
std::vector<OscMessageSeen> operator+(std::vector<OscMessageSeen> a, const std::vector<OscMessageSeen>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct Case {
  const char* name;
  std::vector<OscMessageSeen> stream;
  std::size_t faultAt;  // messages accepted before the first fault; the stream's length when none
  const char* why;      // part of the fault text
};

TEST(SlotStream, AcceptsGoodStreamsAndNamesTheFirstBadMessage) {
  OscMessageSeen wrongTags = msg("/track", 2);
  // Only the tags change while the arguments stay whole, so the refusal must come from the tag
  // check.
  wrongTags.typeTags = "iff";
  const Case cases[] = {
      {"two people and a death", born(3) + std::vector{msg("/track", 3)} + born(5) +
                                     std::vector{msg("/track", 3), msg("/track", 5), msg("/death", 3)},
       10, ""},
      {"born again after a death", born(1) + std::vector{msg("/death", 1)} + born(1), 7, ""},
      {"track before birth", {msg("/track", 2)}, 0, "not alive"},
      {"death before birth", {msg("/death", 2)}, 0, "not alive"},
      {"born twice", born(4) + born(4), 3, "alive"},
      {"triple out of order", {msg("/birth", 4), msg("/start", 4)}, 1, "/randinit was due"},
      {"triple of another slot", {msg("/birth", 4), msg("/randinit", 5)}, 1, "broken"},
      {"track inside a triple", {msg("/birth", 4), msg("/randinit", 4), msg("/track", 4)}, 2, "/start was due"},
      {"start alone", {msg("/start", 6)}, 0, "outside a birth triple"},
      {"slot 0", {msg("/birth", 0)}, 0, "outside 1 to 16"},
      {"slot 17", {msg("/birth", 17)}, 0, "outside 1 to 16"},
      {"unknown address", {msg("/hello", 1)}, 0, "unknown address"},
      {"wrong type tags", born(2) + std::vector{wrongTags}, 3, "type tags"},
  };
  for (const Case& c : cases) {
    SlotStream stream;
    std::size_t accepted = 0;
    for (const auto& m : c.stream) {
      // Stopping at the first refusal makes accepted the zero-based index of the bad message: two
      // births of slot 4 pass three messages and fail on the fourth, hence 3.
      if (!stream.add(m)) break;
      ++accepted;
    }
    EXPECT_EQ(accepted, c.faultAt) << c.name << ": " << stream.fault();
    EXPECT_NE(stream.fault().find(c.why), std::string::npos) << c.name << ": " << stream.fault();
    // Only rows whose faultAt is the stream's length may end without a fault; the first row has 3
    // + 1 + 3 + 3 = 10 messages.
    EXPECT_EQ(stream.ok(), c.faultAt == c.stream.size()) << c.name;
  }
}

TEST(SlotStream, AStreamTakenUpInTheMiddleStartsFromTheSlotsItWasGiven) {
  SlotStream whole;
  // Ends inside the triple of slot 9, so the state handed over has slots 7 and 9 alive and
  // "/randinit" due for 9.
  for (const auto& m : born(7) + std::vector{msg("/birth", 9)}) ASSERT_TRUE(whole.add(m));
  SlotStream joined(whole.state());
  EXPECT_TRUE(joined.add(msg("/randinit", 9)));
  EXPECT_TRUE(joined.add(msg("/start", 9)));
  EXPECT_TRUE(joined.add(msg("/track", 7)));
  EXPECT_TRUE(joined.add(msg("/death", 9)));
  // Slot 7 is left, alive only through the state handed over.
  EXPECT_EQ(joined.state().aliveCount(), 1);
  // Counts start from zero in the joined stream. This is checked before the refused "/track"
  // below, which would be counted too.
  EXPECT_EQ(joined.count("/track"), 1u);
  EXPECT_FALSE(joined.add(msg("/track", 9))) << "slot 9 died";
}

}  // namespace
}  // namespace corvane::test
