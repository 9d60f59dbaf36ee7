// Which targets a scene's figures miss, and how the table and the verdict show it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "ScoreTable.h"
#include "Targets.h"

namespace corvane::scoring {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// A scene that meets every target.
SceneScore goodScene() {
  // Starting point for both test groups below. Those tests alter a copy, so a change here shifts
  // what many of them expect.
  SceneScore s;
  s.frames = 300;
  s.inViewPersonFrames = 250;
  s.medianIoU = 0.95;
  // Well below the 0.90 asked of the median, and still no miss is expected: the lowest IoU is not
  // held to that target.
  s.worstIoU = 0.2;
  s.entries = 2;
  // This delay and the two floor errors below sit exactly on their limits (3 frames, 1.0 degrees,
  // 20 mm), so the unchanged scene also checks that a figure equal to its limit passes.
  s.worstEntryFrames = 3;
  s.hasTrueFloor = true;
  s.firstFloorFrame = 0;
  s.worstFloorNormalErrorDeg = 1.0;
  s.worstFloorOffsetErrorMm = 20.0;
  return s;
}

// One row: a change applied to a fresh good scene, and the text that must then appear in its
// single miss.
struct MissCase {
  const char* what;
  std::function<void(SceneScore&)> change;
  const char* miss;  // the one line expected, nullptr for none
};

// Because the rest of the scene stays good, a row fails both when its miss is absent and when the
// change sets off a second, unrelated one.
TEST(Targets, EachTargetMissedAlone) {
  // The rows fix some less obvious rules. NaN has to be a miss, although any ordering comparison
  // with it is false. Someone never labelled is a miss only once the wait is over the limit: 9
  // frames is, 2 frames before the scene ends is not. People there from the first frame get 30
  // frames instead of 3. False users count only when nobody is in view.
  const MissCase cases[] = {
      {"all met at the bounds", [](SceneScore&) {}, nullptr},
      {"median IoU low", [](SceneScore& s) { s.medianIoU = 0.899; }, "median IoU 0.899, target at least 0.90"},
      {"median IoU not a number", [](SceneScore& s) { s.medianIoU = std::nan(""); }, "median IoU nan"},
      {"no people, no IoU", [](SceneScore& s) { s.inViewPersonFrames = 0; s.medianIoU.reset(); }, nullptr},
      {"an id switch", [](SceneScore& s) { s.idSwitches = 1; }, "1 id switches, target none"},
      {"a spurious loss", [](SceneScore& s) { s.spuriousLostUsers = 2; }, "2 spurious lost users, target none"},
      {"a spurious new user", [](SceneScore& s) { s.spuriousNewUsers = 1; }, "1 spurious new users, target none"},
      {"a slow entry", [](SceneScore& s) { s.worstEntryFrames = 4; },
       "a person fully in view was labelled after 4 frames, target at most 3"},
      {"an entry never labelled", [](SceneScore& s) { s.worstEntryFrames = 9; s.entriesNeverLabelled = 1; },
       "a person fully in view went unlabelled for 9 frames, target at most 3"},
      {"an entry cut short by the end",
       [](SceneScore& s) { s.worstEntryFrames = 2; s.entriesNeverLabelled = 1; }, nullptr},
      {"a slow start", [](SceneScore& s) { s.starts = 1; s.worstStartFrames = 31; },
       "a person in view at the first frame was labelled after 31 frames, target at most 30"},
      {"a start never labelled", [](SceneScore& s) { s.starts = 1; s.worstStartFrames = 300; s.startsNeverLabelled = 1; },
       "a person in view at the first frame went unlabelled for 300 frames, target at most 30"},
      {"a start labelled within a second", [](SceneScore& s) { s.starts = 2; s.worstStartFrames = 30; }, nullptr},
      {"false users beside people", [](SceneScore& s) { s.falseUserFrames = 5; }, nullptr},
      {"false users on a scene without people",
       [](SceneScore& s) { s.inViewPersonFrames = 0; s.medianIoU.reset(); s.falseUserFrames = 5; },
       "5 user-frames on a scene without people, target none"},
      {"no floor at all", [](SceneScore& s) { s.firstFloorFrame.reset(); s.worstFloorNormalErrorDeg.reset(); s.worstFloorOffsetErrorMm.reset(); },
       "no floor reported in any frame"},
      {"floor tilted", [](SceneScore& s) { s.worstFloorNormalErrorDeg = 1.2; },
       "floor normal off by 1.20 degrees, target at most 1.0"},
      {"floor offset", [](SceneScore& s) { s.worstFloorOffsetErrorMm = 20.5; },
       "floor offset off by 20.5 mm, target at most 20"},
      {"floor not a plane", [](SceneScore& s) { s.worstFloorNormalErrorDeg = std::numeric_limits<double>::infinity(); },
       "floor normal off by inf degrees"},
      {"no true floor, nothing to miss",
       [](SceneScore& s) { s.hasTrueFloor = false; s.firstFloorFrame.reset(); s.worstFloorNormalErrorDeg.reset(); s.worstFloorOffsetErrorMm.reset(); },
       nullptr},
  };
  for (const MissCase& c : cases) {
    // Built anew for each row, so that one row's change cannot leak into the next.
    SceneScore s = goodScene();
    c.change(s);
    const std::vector<std::string> misses = qualityMisses(s);
    if (c.miss == nullptr) {
      EXPECT_THAT(misses, IsEmpty()) << c.what;
    } else {
      // ElementsAre with one matcher demands exactly one miss, while HasSubstr lets a row give
      // only the telling part of the line, as "median IoU nan" does.
      EXPECT_THAT(misses, ElementsAre(HasSubstr(c.miss))) << c.what;
    }
  }
}

// Only the mean is judged: 3.0 ms passes even with a 40 ms maximum, and 3.01 ms is a miss. A cost
// left at its defaults has no miss either.
TEST(Targets, CostIsTheMeanUpdateTime) {
  PlaybackCost cost;
  EXPECT_THAT(costMisses(cost), IsEmpty());
  cost.meanUpdateMs = 3.0;
  cost.maxUpdateMs = 40.0;
  EXPECT_THAT(costMisses(cost), IsEmpty());
  cost.meanUpdateMs = 3.01;
  EXPECT_THAT(costMisses(cost), ElementsAre("module update 3.01 ms per frame, target at most 3.0"));
}

// The default mean of 2.0 ms is under the 3.0 ms limit, so a result misses a cost target only if
// the test passes a higher mean. The maximum becomes 8.0 ms then, which must not matter.
SceneResult result(const std::string& name, SceneScore score, double meanMs = 2.0) {
  PlaybackCost cost;
  cost.meanUpdateMs = meanMs;
  cost.maxUpdateMs = meanMs * 4;
  return {name, std::move(score), cost};
}

TEST(ScoreTable, RowsLineUpUnderTheHeaderWithDashesForMissingFigures) {
  const ScoreTable table(12);
  // Only the frame count is set, which leaves the other figures at their defaults and makes the
  // row show dashes.
  SceneScore empty;
  empty.frames = 90;
  SceneScore unlabelled = goodScene();
  // The worst entry stays at 3 frames, so the cell must read "3*": the star marks that someone was
  // never labelled.
  unlabelled.entriesNeverLabelled = 1;
  const std::string header = table.header();
  const std::string emptyRow = table.row(result("empty-room", empty));
  const std::string walkerRow = table.row(result("one-walker", unlabelled));
  EXPECT_EQ(emptyRow.size(), header.size());
  EXPECT_EQ(walkerRow.size(), header.size());
  // Searching backwards from position 0 can match only at the start, so this is a starts-with
  // check.
  EXPECT_EQ(header.rfind("scene", 0), 0u);
  EXPECT_THAT(header, HasSubstr("IoU med"));
  EXPECT_THAT(emptyRow, HasSubstr("      -"));
  EXPECT_THAT(walkerRow, HasSubstr("0.950"));
  EXPECT_THAT(walkerRow, HasSubstr(" 3*"));
  // Every column ends where its title ends; titles are apart by two spaces or more.
  for (const std::string* row : {&emptyRow, &walkerRow}) {
    // A title ends before a newline or before two spaces. A single space does not end it, since
    // titles such as "IoU med" contain one. The row is read at header positions, which relies on
    // the equal lengths expected above.
    for (size_t i = 1; i + 1 < header.size(); ++i) {
      const bool titleEnds = header[i] != ' ' && (header[i + 1] == '\n' ||
                                                  (i + 2 < header.size() && header[i + 1] == ' ' && header[i + 2] == ' '));
      if (titleEnds) {
        EXPECT_NE((*row)[i], ' ') << *row << " at " << i;
      }
    }
  }
}

TEST(ScoreTable, VerdictNamesEachMissBySceneThenCounts) {
  SceneScore switching = goodScene();
  switching.idSwitches = 2;
  // Set after the id switches but expected before them: the lines follow the order of the checks.
  switching.medianIoU = 0.8;
  std::vector<SceneResult> results = {result("group-2", goodScene()), result("group-3", switching, 4.0)};
  // Unseen frames give a note, not a miss, so group-2 still counts as a scene that met its
  // targets.
  results[0].cost.framesMissed = 3;

  // With the last argument false, the 4.0 ms mean of group-3 is left out and 2 misses remain; with
  // true it is listed and the count becomes 3.
  EXPECT_EQ(verdict(results, Targets{}, false),
            "  group-2: note: 3 frames were never seen, so the module ran on fewer frames than the recording has\n"
            "  group-3: median IoU 0.800, target at least 0.90\n"
            "  group-3: 2 id switches, target none\n"
            "verdict: 2 targets missed in 1 of 2 scenes\n");
  EXPECT_THAT(verdict(results, Targets{}, true), HasSubstr("group-3: module update 4.00 ms per frame"));
  EXPECT_THAT(verdict(results, Targets{}, true), HasSubstr("verdict: 3 targets missed in 1 of 2 scenes\n"));
  EXPECT_FALSE(allTargetsMet(results, Targets{}, false));

  // Leaves only group-2, whose note about unseen frames must not spoil the verdict.
  results.pop_back();
  EXPECT_THAT(verdict(results, Targets{}, true), HasSubstr("verdict: all targets met on 1 scene\n"));
  EXPECT_THAT(verdict(results, Targets{}, false), HasSubstr("verdict: all targets met on 1 scene (cost not checked)\n"));
  EXPECT_TRUE(allTargetsMet(results, Targets{}, true));
  // Over the 3.0 ms limit, so the answer now depends on whether cost is checked.
  results[0].cost.meanUpdateMs = 3.5;
  EXPECT_FALSE(allTargetsMet(results, Targets{}, true));
  EXPECT_TRUE(allTargetsMet(results, Targets{}, false));
}

}  // namespace
}  // namespace corvane::scoring
