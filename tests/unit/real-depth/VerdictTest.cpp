// The verdict on scripted runs: who is a user in which frame and when the floor comes, against what
// a person counts there.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "Verdict.h"

namespace corvane::realdepth {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// The frame from which the user count and the ids are judged; before it, too many users is still a
// fault but too few is not.
constexpr uint32_t kSettle = 30;
// One row of 8 pixels, one per id, so a script may return at most 8 ids for a frame.
constexpr int kWidth = 8;
constexpr int kHeight = 1;

// The ids in frame f, and whether it has a floor.
using Script = std::function<std::vector<uint16_t>(uint32_t)>;
using FloorScript = std::function<bool(uint32_t)>;

// Runs the scripts through a real RunTally, so that the verdict gets births, losses and floor
// frames as the tally derives them and a case only has to say what is visible in each frame.
RunSummary play(uint32_t frames, const Script& ids, const FloorScript& floor) {
  RunTally tally(kWidth, kHeight, std::nullopt);
  const Plane level{{0, 1, 0}, {0, -1000, 0}};
  for (uint32_t f = 0; f < frames; ++f) {
    std::vector<uint16_t> map(kWidth * kHeight, 0);
    const std::vector<uint16_t> here = ids(f);
    // Copies without a bounds check; the pixels after the last id stay 0, which is nobody.
    std::copy(here.begin(), here.end(), map.begin());
    // The explicit optional is needed because a plain Plane and nullopt have no common type for
    // the conditional.
    tally.addFrame(f, map.data(), floor(f) ? std::optional<Plane>(level) : std::nullopt, 1.0);
  }
  return tally.summary();
}

// Equal low and high ask for an exact count, as in expect(5, 5, true); expect(0, 1, false) accepts
// either count and says that no floor is in view.
Expectation expect(uint32_t low, uint32_t high, bool floor) {
  Expectation e;
  e.name = "rec";
  e.minPeople = low;
  e.maxPeople = high;
  e.floorInView = floor;
  return e;
}

// These four ignore the frame number but take it, so that they fit Script and FloorScript; the
// lambdas below also call five and nobody for the frames where nothing special happens.
std::vector<uint16_t> five(uint32_t) { return {1, 2, 3, 4, 5}; }
std::vector<uint16_t> nobody(uint32_t) { return {}; }
bool always(uint32_t) { return true; }
bool never(uint32_t) { return false; }

struct Case {
  // Printed when the case fails, as the only hint to which row it was.
  const char* what;
  uint32_t frames;
  Script ids;
  FloorScript floor;
  Expectation expected;
  std::vector<const char*> faults;  // substrings, one per fault in order; none for a pass
};

// Runs of 90 frames leave 60 to judge, frames 30 to 89. Five people who come at frame 40 are
// missing in 30 to 39, hence 10 of 60, and are also born after frame 30: one cause, two faults.
// Nobody at all is a single fault, since no id ever changes.
TEST(Verdict, PeopleCountIdsAndFloorAgainstWhatAPersonCounts) {
  // The rows also hold the checks apart. An id replaced at frame 60 keeps the count at 5, so only
  // the ids are at fault; a person gone for frame 50 returns with the same id, so there are still
  // 5 distinct ids. Where 0 and 1 are both allowed, a user who comes at frame 45 breaks no count
  // but is still a change. The floor must be there by frame 29: found at 30 it is late.
  const Case cases[] = {
      {"five from the first frame", 90, five, always, expect(5, 5, true), {}},
      {"five found within the first second", 90,
       [](uint32_t f) { return f < 29 ? std::vector<uint16_t>{} : five(f); }, always, expect(5, 5, true), {}},
      {"five found at frame 30 exactly", 90,
       [](uint32_t f) { return f < 30 ? std::vector<uint16_t>{} : five(f); }, always, expect(5, 5, true), {}},
      {"five found late", 90, [](uint32_t f) { return f < 40 ? std::vector<uint16_t>{} : five(f); }, always,
       expect(5, 5, true),
       {"user count outside 5 in 10 of 60 frames from frame 30 on (first: 0 users at frame 30)",
        "ids changed after frame 30: 5 births and 0 losses (first at frame 40)"}},
      {"nobody found", 90, nobody, always, expect(5, 5, true),
       {"user count outside 5 in 60 of 60 frames from frame 30 on (first: 0 users at frame 30)"}},
      {"a person lost for a frame, same id back", 90,
       [](uint32_t f) { return f == 50 ? std::vector<uint16_t>{1, 2, 3, 4} : five(f); }, always, expect(5, 5, true),
       {"user count outside 5 in 1 of 60 frames", "1 birth and 1 loss (first at frame 50)"}},
      {"a person's id replaced", 90,
       [](uint32_t f) { return f < 60 ? five(f) : std::vector<uint16_t>{1, 2, 3, 4, 6}; }, always, expect(5, 5, true),
       {"6 distinct ids for at most 5 people", "1 birth and 1 loss (first at frame 60)"}},
      {"a sixth user on the wall in the first second", 90,
       [](uint32_t f) { return f == 5 ? std::vector<uint16_t>{1, 2, 3, 4, 5, 6} : five(f); }, always,
       expect(5, 5, true), {"more users than 5 in 1 frame of the first second (first: 6 users at frame 5)",
                            "6 distinct ids for at most 5 people"}},
      {"a user on an empty room after a while", 90, [](uint32_t f) { return f >= 70 ? std::vector<uint16_t>{1} : nobody(f); },
       always, expect(0, 0, true),
       {"user count outside 0 in 20 of 60 frames", "1 distinct id for at most 0 people",
        "1 birth and 0 losses (first at frame 70)"}},
      {"either count: a user all along", 60, [](uint32_t) { return std::vector<uint16_t>{1}; }, never,
       expect(0, 1, false), {}},
      {"either count: nobody", 60, nobody, never, expect(0, 1, false), {}},
      {"either count: the user comes late", 60, [](uint32_t f) { return f >= 45 ? std::vector<uint16_t>{1} : nobody(f); },
       never, expect(0, 1, false), {"ids changed after frame 30: 1 birth and 0 losses (first at frame 45)"}},
      {"floor found on the last frame of the first second", 90, nobody, [](uint32_t f) { return f >= 29; },
       expect(0, 0, true), {}},
      {"floor found after the first second", 90, nobody, [](uint32_t f) { return f >= 30; }, expect(0, 0, true),
       {"floor first found at frame 30, not before frame 30"}},
      {"floor never found", 90, nobody, never, expect(0, 0, true), {"no floor found in 90 frames"}},
      {"a floor where none is in view", 60, nobody, [](uint32_t f) { return f == 12 || f == 40; }, expect(0, 1, false),
       {"a floor reported in 2 frames (first: frame 12) where none is in view"}},
      {"too short to judge", 20, nobody, always, expect(0, 0, true),
       {"no frame from frame 30 on was seen, so the people count cannot be judged"}},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> faults = verdictFaults(play(c.frames, c.ids, c.floor), c.expected, kSettle);
    // Stops the test on a different number of faults, because the loop below indexes both lists by
    // the same i.
    ASSERT_EQ(faults.size(), c.faults.size()) << c.what << ": " << ::testing::PrintToString(faults);
    // A substring is enough, so a row can leave out the part of the line that another row already
    // pins down; the order of the faults does count.
    for (size_t i = 0; i < faults.size(); ++i) EXPECT_THAT(faults[i], HasSubstr(c.faults[i])) << c.what;
  }
}

TEST(Verdict, JudgesFromTheFirstFrameSeenAfterTheFirstSecond) {
  // Frames 30 to 34 were missed: the ids at frame 35 are the ones to keep, compared with frame 29.
  RunTally tally(kWidth, kHeight, std::nullopt);
  const std::vector<uint16_t> empty(kWidth * kHeight, 0);
  // A copy of the empty map with one pixel set: the same room with a single user, id 1.
  std::vector<uint16_t> one = empty;
  one[0] = 1;
  for (uint32_t f = 0; f < 30; ++f) tally.addFrame(f, empty.data(), std::nullopt, 1.0);
  // The tally compares frame 35 with frame 29 and so records a birth of id 1 at 35, later than
  // frame 30. The verdict must take it as the starting state and not as a change.
  for (uint32_t f = 35; f < 60; ++f) tally.addFrame(f, one.data(), std::nullopt, 1.0);
  // Exactly one person is expected, so counting the missed frames 30 to 34 as frames with 0 users
  // would also bring up a fault.
  EXPECT_THAT(verdictFaults(tally.summary(), expect(1, 1, false), kSettle), IsEmpty());
}

}  // namespace
}  // namespace corvane::realdepth
