// The scoring metrics on small hand-drawn label maps: IoU and matching, user events, entries, floor.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "SceneScorer.h"

namespace corvane::scoring {
namespace {

// Maps of 6 x 4 pixels, drawn one string per row: '.' is 0, a digit is that label. With a border
// margin of 1, a person is fully in view inside columns 1-4 and rows 1-2.
constexpr int kWidth = 6;
// Columns 1-4 and rows 1-2 hold at most eight pixels fully in view, so two people of four pixels
// each just fit side by side, as in the merge case further down.
constexpr int kHeight = 4;
// The 2 is the least size in pixels at which a person counts as in view, and the 1 is the border
// margin. The other rules keep their defaults, and tests that need another value change a copy.
const ScoringRules kRules{2, 1};

using Drawing = std::vector<std::string>;

// Turns a drawing into a row-major map, the layout the scorer reads through a bare pointer. A
// wrong row count or width is reported as a failure but does not stop the test, so look for these
// failures first when a case gives odd figures.
std::vector<uint16_t> draw(const Drawing& rows) {
  std::vector<uint16_t> map;
  EXPECT_EQ(rows.size(), static_cast<size_t>(kHeight));
  for (const std::string& row : rows) {
    EXPECT_EQ(row.size(), static_cast<size_t>(kWidth)) << row;
    // Only '.' and digits have a meaning here, so drawn labels end at 9. Larger labels need a map
    // filled by hand, as in the last test.
    for (char c : row) map.push_back(c == '.' ? 0 : static_cast<uint16_t>(c - '0'));
  }
  return map;
}

const Drawing kNobody = {"......", "......", "......", "......"};

struct Frame {
  Drawing truth;
  Drawing users;
};

// Frames are numbered from 0 without gaps, with no true floor, no reported floor and no depth.
// Tests about gaps, floors or hiding therefore drive a scorer themselves.
SceneScore scoreFrames(const std::vector<Frame>& frames, const ScoringRules& rules = kRules) {
  SceneScorer scorer(kWidth, kHeight, std::nullopt, rules);
  for (size_t i = 0; i < frames.size(); ++i) {
    // The drawn maps are temporaries that live until this statement ends, so their pointers are
    // good only during the call to addFrame.
    scorer.addFrame(static_cast<uint32_t>(i), draw(frames[i].truth).data(), draw(frames[i].users).data(), std::nullopt);
  }
  return scorer.score();
}

struct IoUCase {
  const char* what;
  Drawing users;
  double iou;
};

// Each case is a single frame with one person of four pixels, so the median and the worst are both
// that frame's IoU. One pixel over gives 4 shared of 5 in the union; the larger of two users
// shares 3 of 4, and the smaller user's pixel stays in the union as part of the person.
TEST(SceneScorer, MaskIoUWithTheUserCoveringMostOfThePerson) {
  const Drawing person = {"......", ".11...", ".11...", "......"};
  const IoUCase cases[] = {
      {"exact", {"......", ".11...", ".11...", "......"}, 1.0},
      {"one pixel short", {"......", ".1....", ".11...", "......"}, 3.0 / 4.0},
      {"one pixel over", {"......", ".111..", ".11...", "......"}, 4.0 / 5.0},
      {"a user elsewhere only", {"......", "...33.", "...33.", "......"}, 0.0},
      {"no user", kNobody, 0.0},
      {"the larger of two users", {"......", ".12...", ".22...", "......"}, 3.0 / 4.0},
      {"a tie goes to the lower id", {"......", ".12...", ".12...", "......"}, 2.0 / 4.0},
      {"user ids need not be the truth's", {"......", ".77...", ".77...", "......"}, 1.0},
  };
  for (const IoUCase& c : cases) {
    const SceneScore s = scoreFrames({{person, c.users}});
    // The scores are optional and empty when no person was in view, so this must hold before they
    // are dereferenced. A person without a user still counts as a person frame, with IoU 0.
    ASSERT_EQ(s.inViewPersonFrames, 1u) << c.what;
    EXPECT_DOUBLE_EQ(*s.medianIoU, c.iou) << c.what;
    EXPECT_DOUBLE_EQ(*s.worstIoU, c.iou) << c.what;
  }
}

TEST(SceneScorer, MedianAndWorstOverEveryInViewPersonFrame) {
  // Person 2 touches the right border, so they are in view but not fully in view. IoU counts them
  // all the same; the margin matters for entries.
  const Drawing two = {"......", ".11.22", ".11.22", "......"};
  const SceneScore s = scoreFrames({
      {two, {"......", ".11.22", ".11.22", "......"}},  // 1 and 1
      {two, {"......", ".1..22", ".11.22", "......"}},  // 0.75 and 1
      {two, {"......", ".1....", ".1....", "......"}},  // 0.5 and 0
  });
  EXPECT_EQ(s.inViewPersonFrames, 6u);
  // Sorted, the six values are 0, 0.5, 0.75, 1, 1, 1. With an even count the median is the mean of
  // the middle two, 0.875, which neither a per-frame nor a per-person median would have to give.
  EXPECT_DOUBLE_EQ(*s.medianIoU, (0.75 + 1.0) / 2.0);
  EXPECT_DOUBLE_EQ(*s.worstIoU, 0.0);
}

TEST(SceneScorer, APersonBelowTheInViewSizeCountsForNothing) {
  // One pixel of person 1 with a perfect user, then that user gone: no IoU, no spurious loss.
  const Drawing sliver = {"......", ".1....", "......", "......"};
  // One pixel is under the size of 2 in kRules. The second frame would be a spurious loss if the
  // person counted as in view.
  const SceneScore s = scoreFrames({{sliver, sliver}, {sliver, kNobody}});
  EXPECT_EQ(s.inViewPersonFrames, 0u);
  EXPECT_FALSE(s.medianIoU);
  EXPECT_EQ(s.spuriousLostUsers, 0u);
  // The user on the sliver is not a false user either: a person too small to score still accounts
  // for the user on them.
  EXPECT_EQ(s.falseUserFrames, 0u);
}

struct EventCase {
  const char* what;
  std::vector<Frame> frames;
  uint32_t idSwitches, spuriousLost, spuriousNew;
  uint64_t falseUserFrames;
};

// The person lies inside the margin and both users cover exactly the same pixels, so between these
// drawings only the user id changes.
const Drawing kPerson = {"......", ".11...", ".11...", "......"};
const Drawing kUser1 = {"......", ".11...", ".11...", "......"};
const Drawing kUser2 = {"......", ".22...", ".22...", "......"};

TEST(SceneScorer, IdSwitchesSpuriousUsersAndFalseUsers) {
  // A user is spuriously new for a person only if that person had a user in the frame before, so
  // in the case with an unlabelled frame between, user 2 is a switch but not a spurious new user.
  // The loss is counted when user 1 vanishes while the person stays in view, not when the person
  // leaves too. In the merge, person 2 goes from user 2 to user 1, which gives one switch and one
  // loss. The false user of three frames is new once but false three times.
  const EventCase cases[] = {
      {"one steady user", {{kPerson, kUser1}, {kPerson, kUser1}, {kPerson, kUser1}}, 0, 0, 0, 0},
      {"id changes from one frame to the next", {{kPerson, kUser1}, {kPerson, kUser2}}, 1, 1, 1, 0},
      {"id changes across a frame without a user", {{kPerson, kUser1}, {kPerson, kNobody}, {kPerson, kUser2}}, 1, 1, 0, 0},
      {"the same id back after a frame without a user", {{kPerson, kUser1}, {kPerson, kNobody}, {kPerson, kUser1}},
       0, 1, 0, 0},
      {"a new id back after a frame out of view", {{kPerson, kUser1}, {kNobody, kNobody}, {kPerson, kUser2}}, 1, 0, 0, 0},
      {"the same id back after a frame out of view", {{kPerson, kUser1}, {kNobody, kNobody}, {kPerson, kUser1}}, 0, 0, 0, 0},
      {"a user lost as its person leaves", {{kPerson, kUser1}, {kNobody, kNobody}}, 0, 0, 0, 0},
      {"a split: a second user on the person",
       {{kPerson, kUser1}, {kPerson, {"......", ".12...", ".11...", "......"}}}, 0, 0, 1, 1},
      {"two people merged into one user",
       {{{"......", ".11.22", ".11.22", "......"}, {"......", ".11.22", ".11.22", "......"}},
        {{"......", ".1122.", ".1122.", "......"}, {"......", ".1111.", ".1111.", "......"}}},
       1, 1, 0, 0},
      {"a user on the background", {{kPerson, {"......", ".11.33", ".11.33", "......"}}}, 0, 0, 1, 1},
      {"a false user for three frames",
       {{kNobody, {"....3.", "......", "......", "......"}},
        {kNobody, {"....3.", "......", "......", "......"}},
        {kNobody, {"....3.", "......", "......", "......"}}},
       0, 0, 1, 3},
      {"a person's first user is not spurious", {{kNobody, kNobody}, {kPerson, kNobody}, {kPerson, kUser2}}, 0, 0, 0, 0},
  };
  for (const EventCase& c : cases) {
    const SceneScore s = scoreFrames(c.frames);
    EXPECT_EQ(s.idSwitches, c.idSwitches) << c.what;
    EXPECT_EQ(s.spuriousLostUsers, c.spuriousLost) << c.what;
    EXPECT_EQ(s.spuriousNewUsers, c.spuriousNew) << c.what;
    EXPECT_EQ(s.falseUserFrames, c.falseUserFrames) << c.what;
  }
}

// An unlabelled person with one outline pixel of their neighbour's user, then their own user: with
// that pixel a quarter of the person, whether it made the neighbour's user theirs for a frame.
TEST(SceneScorer, AUserOnTooSmallAShareOfAPersonIsNotTheirs) {
  // Person 1 has four pixels, and user 2 holds one of them in the first frame, exactly 25 percent.
  // User 2 also covers person 2, so it is no false user whichever way the share is judged.
  const Drawing two = {"......", ".11.22", ".11.22", "......"};
  const std::vector<Frame> frames = {{two, {"......", "..2.22", "....22", "......"}},
                                     {two, {"......", ".11.22", ".11.22", "......"}}};
  struct ShareCase {
    int minSharePercent;
    uint32_t idSwitches, spuriousNew;
  };
  // The two values sit on either side of that share. At 25 the pixel is enough, so person 1 had
  // user 2 and then switches to a new user 1; at 26 they had nobody, and user 1 is simply their
  // first.
  for (const ShareCase& c : {ShareCase{25, 1, 1}, ShareCase{26, 0, 0}}) {
    // Starting from kRules keeps the small in-view size and margin; the default rules are not made
    // for maps of this size.
    ScoringRules rules = kRules;
    rules.minUserSharePercent = c.minSharePercent;
    const SceneScore s = scoreFrames(frames, rules);
    EXPECT_EQ(s.idSwitches, c.idSwitches) << c.minSharePercent;
    EXPECT_EQ(s.spuriousNewUsers, c.spuriousNew) << c.minSharePercent;
    EXPECT_EQ(s.falseUserFrames, 0u) << c.minSharePercent;
  }
}

TEST(SceneScorer, EventsSayWhatHappenedWhere) {
  const SceneScore s = scoreFrames({{kPerson, kUser1}, {kPerson, kUser2}});
  std::vector<std::string> lines;
  for (const ScoreEvent& e : s.events) lines.push_back(describe(e));
  // This pins both the wording and the order: within a frame the loss comes first, then the new
  // user, then the switch. The first line is the start latency, reported even when it is 0.
  EXPECT_EQ(lines, (std::vector<std::string>{"frame 0: person 1 in view from the first frame, labelled after 0 frames",
                                             "frame 1: user 1 lost while person 1 is in view",
                                             "frame 1: new user 2 for person 1, who had a user",
                                             "frame 1: person 1 switched from user 1 to user 2"}));
}

// The worst latency is empty when there was no entry, which is different from an entry labelled at
// once, where it is 0.
struct EntryCase {
  const char* what;
  std::vector<Frame> frames;
  uint32_t entries;
  std::optional<uint32_t> worstFrames;
  uint32_t neverLabelled;
};

TEST(SceneScorer, EntryLatencyFromTheFirstFrameFullyInView) {
  // Four pixels are enough to be in view, but column 0 lies in the margin, so this person is not
  // yet fully in view and their latency has not started.
  const Drawing atEdge = {"......", "11....", "11....", "......"};
  // Most cases begin with an empty frame, because a person in view at the first frame is a start
  // and not an entry. Latency is the labelled frame less the first whole frame: whole at frame 2
  // and labelled at 4 gives 2. In the case that goes back to the edge, the count restarts at frame
  // 4 and the label at 5 gives 1, still as one entry. An entry that is never labelled counts its
  // unlabelled frames up to the departure or the end.
  const EntryCase cases[] = {
      {"labelled two frames after full entry",
       {{kNobody, kNobody}, {atEdge, kNobody}, {kPerson, kNobody}, {kPerson, kNobody}, {kPerson, kUser1}}, 1, 2, 0},
      {"labelled at the edge already", {{kNobody, kNobody}, {atEdge, {"......", "11....", "11....", "......"}}, {kPerson, kUser1}},
       1, 0, 0},
      {"in view from the first frame is no entry", {{kPerson, kNobody}, {kPerson, kNobody}, {kPerson, kUser1}}, 0,
       std::nullopt, 0},
      {"never fully in view", {{kNobody, kNobody}, {atEdge, kNobody}, {atEdge, kNobody}}, 0, std::nullopt, 0},
      {"left unlabelled after three frames",
       {{kNobody, kNobody}, {kPerson, kNobody}, {kPerson, kNobody}, {kPerson, kNobody}, {kNobody, kNobody}}, 1, 3, 1},
      {"still unlabelled at the end", {{kNobody, kNobody}, {kPerson, kNobody}, {kPerson, kNobody}}, 1, 2, 1},
      {"back at the edge unlabelled: the entry starts again when whole once more",
       {{kNobody, kNobody}, {kPerson, kNobody}, {atEdge, kNobody}, {atEdge, kNobody}, {kPerson, kNobody}, {kPerson, kUser1}},
       1, 1, 0},
      {"back into view is a new entry",
       {{kNobody, kNobody}, {kPerson, kUser1}, {kNobody, kNobody}, {kPerson, kNobody}, {kPerson, kUser2}}, 2, 1, 0},
  };
  for (const EntryCase& c : cases) {
    const SceneScore s = scoreFrames(c.frames);
    EXPECT_EQ(s.entries, c.entries) << c.what;
    EXPECT_EQ(s.worstEntryFrames, c.worstFrames) << c.what;
    EXPECT_EQ(s.entriesNeverLabelled, c.neverLabelled) << c.what;
  }
}

// Someone behind another is whole only once no more than a quarter of their outline sees someone
// nearer past the sensor's shadow; people side by side at one depth are whole. Maps of 8 x 6
// pixels; depth drawn in metres, '.' for no reading.
TEST(SceneScorer, APersonHiddenInPartBehindSomeoneIsNotFullyInView) {
  constexpr int kW = 8;
  constexpr int kH = 6;
  // Serves labels with scale 1 and depth with scale 1000, which turns drawn metres into
  // millimetres. It stands in for draw(), which insists on 6 x 4 maps.
  const auto drawn = [](const Drawing& rows, uint16_t scale) {
    std::vector<uint16_t> map;
    for (const std::string& row : rows) {
      for (char c : row) map.push_back(c == '.' ? 0 : static_cast<uint16_t>((c - '0') * scale));
    }
    return map;
  };
  // Both people lie inside the margin of 1 on this larger map, so only the depth can keep one of
  // them from being fully in view.
  const Drawing both = {"........", ".11.22..", ".11.22..", ".11.22..", "........", "........"};
  const Drawing second = {"........", "....22..", "....22..", "....22..", "........", "........"};
  const Drawing firstUser = {"........", ".11.....", ".11.....", ".11.....", "........", "........"};
  const Drawing none = {"........", "........", "........", "........", "........", "........"};
  struct Case {
    const char* what;
    Drawing depthWithBoth;
    uint32_t latency;  // of the second person, the first being labelled at once
    uint32_t entries;
  };
  // The second person is labelled at frame 4. Whole from frame 1 gives a latency of 3, whole only
  // from frame 3 gives 1. In the last case the first person is hidden in frames 1 and 2 and gone
  // by frame 3, so they never make an entry and only one is counted.
  const Case cases[] = {
      {"2 m in front, a shadow between: whole once alone", {"99999999", "922.4499", "922.4499", "922.4499", "99999999", "99999999"}, 1, 2},
      {"at the same depth: whole at once", {"99999999", "944.4499", "944.4499", "944.4499", "99999999", "99999999"}, 3, 2},
      {"the second one in front: whole at once, and the first one hidden", {"99999999", "955.2299", "955.2299", "955.2299", "99999999", "99999999"}, 3, 1},
  };
  const Drawing alone = {"99999999", "99994499", "99994499", "99994499", "99999999", "99999999"};
  for (const Case& c : cases) {
    SceneScorer scorer(kW, kH, std::nullopt, kRules);
    const auto frame = [&](uint32_t i, const Drawing& truth, const Drawing& users, const Drawing& depth) {
      scorer.addFrame(i, drawn(truth, 1).data(), drawn(users, 1).data(), std::nullopt, drawn(depth, 1000).data());
    };
    // Nobody is in the truth here, so both people come in later and count as entries rather than
    // starts.
    frame(0, none, none, alone);
    frame(1, both, firstUser, c.depthWithBoth);
    frame(2, both, firstUser, c.depthWithBoth);
    // The first person leaves, and nothing nearer borders the second any more. They stay
    // unlabelled for this frame so that the latency tells when they became whole.
    frame(3, second, none, alone);
    frame(4, second, second, alone);
    const SceneScore s = scorer.score();
    EXPECT_EQ(s.entries, c.entries) << c.what;
    EXPECT_EQ(s.worstEntryFrames, c.latency) << c.what;
  }
}

// Out of view for up to keepIdFrames frames (2 here), a person must come back under their old id.
TEST(SceneScorer, IdsKeptOnlyThroughShortSpellsOutOfView) {
  ScoringRules rules = kRules;
  rules.keepIdFrames = 2;
  // Plays one person labelled, away for the given number of frames, back without a user, then back
  // with the given one, and returns the id switches.
  const auto switchesAfter = [&](int framesAway, const Drawing& back) {
    SceneScorer scorer(kWidth, kHeight, std::nullopt, rules);
    uint32_t f = 0;
    scorer.addFrame(f++, draw(kPerson).data(), draw(kUser1).data(), std::nullopt);
    for (int k = 0; k < framesAway; ++k) scorer.addFrame(f++, draw(kNobody).data(), draw(kNobody).data(), std::nullopt);
    // Back, first without a user: the spell away ends when the person is back in view.
    scorer.addFrame(f++, draw(kPerson).data(), draw(kNobody).data(), std::nullopt);
    scorer.addFrame(f++, draw(kPerson).data(), draw(back).data(), std::nullopt);
    return scorer.score().idSwitches;
  };
  // Two frames away is still within the limit, so a new id is a switch. Were the unlabelled frame
  // after the return counted as well, the spell would be three frames and this would give 0.
  EXPECT_EQ(switchesAfter(2, kUser2), 1u);
  EXPECT_EQ(switchesAfter(2, kUser1), 0u);
  // Three frames away is past the limit, so the person may come back under a new id without a
  // switch.
  EXPECT_EQ(switchesAfter(3, kUser2), 0u);
}

struct StartCase {
  const char* what;
  std::vector<Frame> frames;
  uint32_t starts;
  std::optional<uint32_t> worstFrames;
  uint32_t neverLabelled;
};

TEST(SceneScorer, StartLatencyOfPeopleInViewAtTheFirstFrame) {
  // A start is counted from frame 0 and is closed when the person leaves: the one gone after a
  // single unlabelled frame has latency 1 and stays never labelled, although they are labelled on
  // coming back.
  const StartCase cases[] = {
      {"labelled at once", {{kPerson, kUser1}, {kPerson, kUser1}}, 1, 0, 0},
      {"labelled two frames on", {{kPerson, kNobody}, {kPerson, kNobody}, {kPerson, kUser1}}, 1, 2, 0},
      {"still unlabelled at the end", {{kPerson, kNobody}, {kPerson, kNobody}}, 1, 2, 1},
      {"gone before a label", {{kPerson, kNobody}, {kNobody, kNobody}, {kPerson, kUser1}}, 1, 1, 1},
      {"coming in later is an entry, not a start", {{kNobody, kNobody}, {kPerson, kUser1}}, 0, std::nullopt, 0},
  };
  for (const StartCase& c : cases) {
    const SceneScore s = scoreFrames(c.frames);
    EXPECT_EQ(s.starts, c.starts) << c.what;
    EXPECT_EQ(s.worstStartFrames, c.worstFrames) << c.what;
    EXPECT_EQ(s.startsNeverLabelled, c.neverLabelled) << c.what;
  }
}

// Frames are compared with the one given before them, not with the one numbered just below, so
// gaps in the numbers make no events of their own.
TEST(SceneScorer, MissedFramesLeaveTheNeighboursAdjacent) {
  // Frames 0 and 5 only: the person keeps user 1 across the gap, then switches at frame 9.
  SceneScorer scorer(kWidth, kHeight, std::nullopt, kRules);
  scorer.addFrame(0, draw(kPerson).data(), draw(kUser1).data(), std::nullopt);
  scorer.addFrame(5, draw(kPerson).data(), draw(kUser1).data(), std::nullopt);
  scorer.addFrame(9, draw(kPerson).data(), draw(kUser2).data(), std::nullopt);
  const SceneScore s = scorer.score();
  EXPECT_EQ(s.frames, 3u);
  EXPECT_EQ(s.idSwitches, 1u);
  ASSERT_FALSE(s.events.empty());
  // Events carry the caller's frame number, 9, and not the position in the sequence, which would
  // be 2.
  EXPECT_EQ(s.events.back().frame, 9u);
  // Frame numbers must go up: giving 9 a second time is refused.
  EXPECT_THROW(scorer.addFrame(9, draw(kPerson).data(), draw(kUser2).data(), std::nullopt), std::invalid_argument);
}

constexpr double kDeg = M_PI / 180.0;
// A plane is a normal and a point on it, in millimetres with the sensor at the origin and y up.
// This floor is 2500 mm below the sensor; since it is level, the point's x and z make no
// difference.
const Plane kLevelFloor{{0, 1, 0}, {500, -2500, 3000}};

TEST(FloorErrors, NormalAngleAndOffsetAtTheCameraFoot) {
  // The plane turns about the point straight below the sensor, so the angle is off by 2 degrees
  // while the offset there stays 0.
  const Plane tilted{{0, std::cos(2 * kDeg), std::sin(2 * kDeg)}, {0, -2500, 0}};
  EXPECT_NEAR(floorNormalErrorDeg(kLevelFloor, tilted), 2.0, 1e-9);
  EXPECT_NEAR(floorOffsetErrorMm(kLevelFloor, tilted), 0.0, 1e-9);

  const Plane raised{{0, 1, 0}, {-800, -2480, 5000}};
  EXPECT_NEAR(floorNormalErrorDeg(kLevelFloor, raised), 0.0, 1e-9);
  EXPECT_NEAR(floorOffsetErrorMm(kLevelFloor, raised), 20.0, 1e-9);

  // Through the truth 4 m ahead but tilted by a degree: 4000 sin 1 deg off below the sensor.
  const Plane throughFarPoint{{0, std::cos(kDeg), std::sin(kDeg)}, {0, -2500, 4000}};
  // The offset is measured at right angles to the reported plane, which gives the sine, about 69.8
  // mm. Measured straight down it would be the tangent, which differs by about 0.01 mm, far more
  // than the tolerance.
  EXPECT_NEAR(floorOffsetErrorMm(kLevelFloor, throughFarPoint), 4000 * std::sin(kDeg), 1e-6);

  // Not unit length, or not a plane at all.
  EXPECT_NEAR(floorNormalErrorDeg(kLevelFloor, {{0, 5, 0}, {0, -2490, 0}}), 0.0, 1e-9);
  // The normal must be brought to unit length first; used as it is, this one would give 50 mm
  // instead of 10.
  EXPECT_NEAR(floorOffsetErrorMm(kLevelFloor, {{0, 5, 0}, {0, -2490, 0}}), 10.0, 1e-9);
  // Up and down are kept apart: a floor whose normal points down is wrong by the full 180 degrees,
  // not by 0.
  EXPECT_NEAR(floorNormalErrorDeg(kLevelFloor, {{0, -1, 0}, {0, -2500, 0}}), 180.0, 1e-9);
  // A plane without a usable direction gives infinity, so it counts as worse than a finite error.
  // A NaN would compare false with everything and could slip past a search for the worst.
  EXPECT_EQ(floorNormalErrorDeg(kLevelFloor, {{0, 0, 0}, {0, -2500, 0}}), std::numeric_limits<double>::infinity());
  EXPECT_EQ(floorOffsetErrorMm(kLevelFloor, {{0, 0, 0}, {0, -2500, 0}}), std::numeric_limits<double>::infinity());
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(floorNormalErrorDeg(kLevelFloor, {{0, nan, 0}, {0, -2500, 0}}), std::numeric_limits<double>::infinity());
  EXPECT_EQ(floorOffsetErrorMm(kLevelFloor, {{0, 1, 0}, {0, nan, 0}}), std::numeric_limits<double>::infinity());
}

TEST(FloorErrors, WorstOverTheFramesWithAFloor) {
  SceneScorer scorer(kWidth, kHeight, kLevelFloor, kRules);
  const std::vector<uint16_t> none = draw(kNobody);
  // The three floors are off by 5, about 12 and 0 mm, and by 0, 0.5 and 0 degrees. The worst is
  // neither the first nor the last, so keeping just one of those would fail.
  const std::vector<std::optional<Plane>> reported = {
      std::nullopt,
      Plane{{0, 1, 0}, {0, -2505, 0}},
      std::nullopt,
      Plane{{0, std::cos(0.5 * kDeg), std::sin(0.5 * kDeg)}, {0, -2488, 0}},
      Plane{{0, 1, 0}, {0, -2500, 0}}};
  for (size_t i = 0; i < reported.size(); ++i) scorer.addFrame(static_cast<uint32_t>(i), none.data(), none.data(), reported[i]);
  const SceneScore s = scorer.score();
  EXPECT_TRUE(s.hasTrueFloor);
  EXPECT_EQ(s.firstFloorFrame, 1u);
  // Both frames without a floor count, the one before the first floor and the one after it.
  EXPECT_EQ(s.framesWithoutFloor, 2u);
  EXPECT_NEAR(*s.worstFloorNormalErrorDeg, 0.5, 1e-9);
  EXPECT_NEAR(*s.worstFloorOffsetErrorMm, 12.0 * std::cos(0.5 * kDeg), 1e-9);
}

TEST(FloorErrors, NoTrueFloorNoErrors) {
  const SceneScore s = [] {
    SceneScorer scorer(kWidth, kHeight, std::nullopt, kRules);
    const std::vector<uint16_t> none = draw(kNobody);
    scorer.addFrame(0, none.data(), none.data(), kLevelFloor);
    return scorer.score();
  }();
  EXPECT_FALSE(s.hasTrueFloor);
  // The first floor frame depends only on what was reported, so it is known even without a true
  // floor to compare with.
  EXPECT_EQ(s.firstFloorFrame, 0u);
  EXPECT_FALSE(s.worstFloorNormalErrorDeg);
}

TEST(SceneScorer, EveryLabelValueCounts) {
  // Labels beyond 16 and up to 65535 on both sides, on full-size maps.
  const int width = 640;
  const int height = 480;
  // The width is widened before multiplying, so the product is taken as size_t; the index sums
  // below do the same.
  std::vector<uint16_t> truth(static_cast<size_t>(width) * height, 0);
  std::vector<uint16_t> users(truth.size(), 0);
  for (int row = 100; row < 200; ++row) {
    for (int column = 100; column < 150; ++column) {
      // 65535 is the largest value a label can hold, and 40000 would turn negative in a signed
      // 16-bit type.
      truth[static_cast<size_t>(row) * width + column] = 65535;
      // The person is 50 columns by 100 rows and the user covers the first 40 columns, so 4000 of
      // 5000 pixels are shared and the IoU is 0.8.
      users[static_cast<size_t>(row) * width + column] = column < 140 ? 40000 : 0;
    }
  }
  SceneScorer scorer(width, height, std::nullopt);
  scorer.addFrame(0, truth.data(), users.data(), std::nullopt);
  const SceneScore s = scorer.score();
  EXPECT_EQ(s.inViewPersonFrames, 1u);
  EXPECT_DOUBLE_EQ(*s.medianIoU, 40.0 / 50.0);
}

}  // namespace
}  // namespace corvane::scoring
