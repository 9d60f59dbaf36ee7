// Steady people: each case is a tracker's stream with the moments its messages arrive, and the stream
// that must come out.
#include <gtest/gtest.h>

#include <sstream>

#include "SteadySlots.h"

namespace corvane::relay {
namespace {

struct Timed {
  int64_t ms;
  std::string message;  // "birth 3", "track 3", "death 3", or "tick" for a time step alone
};

TrackerMessage parse(const std::string& text) {
  std::istringstream in(text);
  std::string word;
  int slot = 0;
  in >> word >> slot;
  const std::vector<std::pair<std::string, MessageKind>> kinds = {{"birth", MessageKind::Birth},
                                                                  {"randinit", MessageKind::Randinit},
                                                                  {"start", MessageKind::Start},
                                                                  {"track", MessageKind::Track},
                                                                  {"death", MessageKind::Death}};
  for (const auto& [name, kind] : kinds) {
    if (name == word) return kind == MessageKind::Track ? makeTrackMessage(slot, {}) : makeSlotMessage(kind, slot);
  }
  ADD_FAILURE() << "bad case text " << text;
  return {};
}

std::string show(const TrackerMessage& m) {
  const std::string address = addressOf(m.kind);
  return address.substr(1) + " " + std::to_string(m.slot);
}

// "birth 3" expands to the triple, as a tracker sends it.
std::vector<Timed> expandBirths(const std::vector<Timed>& in) {
  std::vector<Timed> out;
  for (const Timed& t : in) {
    out.push_back(t);
    if (t.message.rfind("birth ", 0) == 0) {
      const std::string slot = t.message.substr(6);
      out.push_back({t.ms, "randinit " + slot});
      out.push_back({t.ms, "start " + slot});
    }
  }
  return out;
}

std::vector<std::string> run(SteadyTimes times, const std::vector<Timed>& stream) {
  SteadySlots steady(times);
  std::vector<TrackerMessage> out;
  for (const Timed& t : expandBirths(stream)) {
    if (t.message == "tick") {
      steady.onTime(t.ms, out);
    } else {
      steady.onMessage(parse(t.message), t.ms, out);
    }
  }
  std::vector<std::string> shown;
  for (const auto& m : out) shown.push_back(show(m));
  return shown;
}

using Lines = std::vector<std::string>;
const Lines kTriple3 = {"birth 3", "randinit 3", "start 3"};

Lines concat(std::initializer_list<Lines> parts) {
  Lines out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(SteadySlots, WithNeitherTimeEverythingPassesUnchanged) {
  const std::vector<Timed> stream = {{0, "track 3"}, {10, "death 3"}, {20, "death 3"}, {30, "birth 3"}, {40, "birth 3"}};
  EXPECT_EQ(run({}, stream), concat({{"track 3", "death 3", "death 3"}, kTriple3, kTriple3}));
}

TEST(SteadySlots, ARebirthWithinTheGraceTimeContinuesThePerson) {
  const SteadyTimes grace{500, std::nullopt};
  // Hidden for 400 ms: the death and the new birth triple vanish.
  EXPECT_EQ(run(grace, {{0, "birth 3"}, {0, "track 3"}, {33, "death 3"}, {433, "birth 3"}, {433, "track 3"}, {2000, "tick"}}),
            concat({kTriple3, {"track 3", "track 3"}}));
  // Hidden for 600 ms: the death goes out when the grace ends, and the new birth is a new person.
  EXPECT_EQ(run(grace, {{0, "birth 3"}, {33, "death 3"}, {532, "tick"}, {533, "tick"}, {633, "birth 3"}}),
            concat({kTriple3, {"death 3"}, kTriple3}));
  // The grace ends between two messages: the death goes out before the later message.
  EXPECT_EQ(run(grace, {{0, "birth 3"}, {33, "death 3"}, {600, "track 5"}}),
            concat({kTriple3, {"death 3", "birth 5", "randinit 5", "start 5", "track 5"}}));
  // Another slot born meanwhile changes nothing for slot 3.
  EXPECT_EQ(run(grace, {{0, "birth 3"}, {33, "death 3"}, {100, "birth 4"}, {200, "birth 3"}, {3000, "tick"}}),
            concat({kTriple3, {"birth 4", "randinit 4", "start 4"}}));
}

TEST(SteadySlots, ASilentSlotGetsItsDeathAfterTheSilenceTime) {
  const SteadyTimes silence{std::nullopt, 1000};
  EXPECT_EQ(run(silence, {{0, "birth 3"}, {0, "track 3"}, {500, "track 3"}, {1499, "tick"}}),
            concat({kTriple3, {"track 3", "track 3"}}));
  EXPECT_EQ(run(silence, {{0, "birth 3"}, {500, "track 3"}, {1500, "tick"}, {5000, "tick"}}),
            concat({kTriple3, {"track 3", "death 3"}}));
  // The tracker's own death after that is not a second one; a later track is a new person.
  EXPECT_EQ(run(silence, {{0, "birth 3"}, {1000, "tick"}, {1200, "death 3"}, {1300, "track 3"}}),
            concat({kTriple3, {"death 3"}, kTriple3, {"track 3"}}));
}

TEST(SteadySlots, TheStreamOutIsAlwaysWellFormed) {
  const SteadyTimes both{300, 2000};
  // Started while a person was present: a birth triple comes before their first track.
  EXPECT_EQ(run(both, {{0, "track 7"}, {33, "track 7"}}), (Lines{"birth 7", "randinit 7", "start 7", "track 7", "track 7"}));
  // A death that never came (lost on the way): the slot's death comes before its next birth.
  EXPECT_EQ(run(both, {{0, "birth 3"}, {100, "birth 3"}}), concat({kTriple3, {"death 3"}, kTriple3}));
  // A death for a slot that is not alive is dropped.
  EXPECT_EQ(run(both, {{0, "death 9"}, {1000, "tick"}}), Lines{});
  // Grace and silence together: a held death is not given twice.
  EXPECT_EQ(run(both, {{0, "birth 3"}, {10, "death 3"}, {5000, "tick"}}), concat({kTriple3, {"death 3"}}));
}

TEST(SteadySlots, TheNextDeadlineIsTheEarliestDeathDue) {
  SteadySlots steady({300, 2000});
  std::vector<TrackerMessage> out;
  EXPECT_FALSE(steady.nextDeadlineMs());
  steady.onMessage(makeSlotMessage(MessageKind::Birth, 1), 0, out);
  EXPECT_EQ(steady.nextDeadlineMs(), 2000);
  steady.onMessage(makeSlotMessage(MessageKind::Birth, 2), 100, out);
  steady.onMessage(makeSlotMessage(MessageKind::Death, 2), 200, out);
  EXPECT_EQ(steady.nextDeadlineMs(), 500);
}

}  // namespace
}  // namespace corvane::relay
