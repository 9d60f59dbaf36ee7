// The table's cells, its alignment and its total line.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "RealTable.h"

namespace corvane::realdepth {
namespace {

using ::testing::ElementsAre;

// A row's cells: columns are two spaces or more apart, and no cell holds two spaces in a row.
std::vector<std::string> cellsOf(const std::string& row) {
  std::vector<std::string> cells;
  size_t pos = 0;
  while (pos < row.size()) {
    const size_t gap = row.find("  ", pos);
    // On the last cell gap is npos, and substr cuts the oversized length down to the rest of the
    // row.
    cells.push_back(row.substr(pos, gap - pos));
    if (gap == std::string::npos) break;
    // With only trailing spaces left this is npos, which ends the loop without adding an empty
    // cell.
    pos = row.find_first_not_of(' ', gap);
  }
  return cells;
}

TEST(RealTable, EventsGroupedByFrameAndCut) {
  EXPECT_EQ(eventCell({}), "-");
  // Events of one frame merge into count@frame: three at frame 0 and one at frame 45.
  EXPECT_EQ(eventCell({{0, 1}, {0, 2}, {0, 3}, {45, 4}}), "3@0 1@45");
  // Four groups are shown by default and the rest become a count of events, not of frames: two at
  // frame 5 and one at frame 6 make +3.
  EXPECT_EQ(eventCell({{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {5, 2}, {6, 1}}), "1@1 1@2 1@3 1@4 +3");
  EXPECT_EQ(eventCell({{1, 1}, {2, 1}}, 1), "1@1 +1");
}

TEST(RealTable, HistogramOfUsersPerFrame) {
  RunSummary s;
  EXPECT_EQ(histogramCell(s), "-");
  // Each pair is a number of users and the frames that had it, here 90 frames in all.
  s.usersPerFrame = {{0, 30}, {5, 58}, {6, 2}};
  EXPECT_EQ(histogramCell(s), "0:30 5:58 6:2");
}

// Builds a result without faults that the tests then spoil one aspect at a time. Fields left alone
// keep their defaults, which is where the dashes in its row come from.
RecordingResult passed(const std::string& name) {
  RecordingResult r;
  r.expected.name = name;
  r.expected.minPeople = 0;
  r.expected.maxPeople = 1;
  r.expected.floorInView = true;
  r.frames = 90;
  RunSummary s;
  s.usersPerFrame = {{0, 90}};
  s.firstFloorFrame = 0;
  // These values have more or fewer digits than the table prints, so the row checks rounding and
  // padding: 0.061 becomes 0.06, 0.44 becomes 0.4 and 0.8 becomes 0.80.
  s.worstFloorNormalErrorDeg = 0.061;
  s.worstFloorOffsetErrorMm = 0.44;
  s.meanMs = 0.8;
  s.p95Ms = 1.25;
  s.maxMs = 3.5;
  r.run = s;
  return r;
}

TEST(RealTable, RowsLineUpAndMarkWhatIsMissing) {
  // The long name forces the first column to widen, which would push later columns out of line if
  // rows were padded separately.
  RecordingResult failed = passed("a-much-longer-recording-name");
  failed.run->firstFloorFrame.reset();
  failed.run->worstFloorNormalErrorDeg.reset();
  failed.run->worstFloorOffsetErrorMm.reset();
  failed.faults = {"no floor found in 90 frames"};
  // Has no run at all, unlike the failed result, which ran and was found wanting.
  RecordingResult broken;
  broken.expected.name = "broken";
  broken.runFailure = "unpack ended with exit status 2";
  const std::string table = formatTable({passed("room"), failed, broken});

  std::istringstream lines(table);
  std::vector<std::string> rows;
  for (std::string line; std::getline(lines, line);) rows.push_back(line);
  ASSERT_EQ(rows.size(), 4u) << table;
  EXPECT_EQ(rows[0].rfind("recording   ", 0), 0u) << table;
  // The verdict column starts at the same place in every row.
  const size_t verdictAt = rows[0].find("verdict");
  // Comparing the whole rest of the row also rules out trailing spaces.
  EXPECT_EQ(rows[1].substr(verdictAt), "pass");
  EXPECT_EQ(rows[2].substr(verdictAt), "FAIL");
  EXPECT_EQ(rows[3].substr(verdictAt), "ERROR");
  EXPECT_THAT(cellsOf(rows[1]), ElementsAre("room", "90", "0", "0", "0.06", "0.4", "0:90", "0", "-", "-", "0.80",
                                            "1.25", "3.50", "0-1", "yes", "pass"));
  EXPECT_THAT(cellsOf(rows[2]), ElementsAre("a-much-longer-recording-name", "90", "0", "-", "-", "-", "0:90", "0", "-",
                                            "-", "0.80", "1.25", "3.50", "0-1", "yes", "FAIL"));
  // A run that failed shows its frames and expectation only.
  EXPECT_THAT(cellsOf(rows[3]), ElementsAre("broken", "0", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "0",
                                            "no", "ERROR"));

  // A passing recording adds no line, and a run failure gets its own prefix to set it apart from a
  // fault.
  EXPECT_EQ(faultLines({passed("room"), failed, broken}),
            "  a-much-longer-recording-name: no floor found in 90 frames\n"
            "  broken: run failed: unpack ended with exit status 2\n");
}

TEST(RealTable, TotalLine) {
  RecordingResult failed = passed("b");
  failed.faults = {"no floor found in 90 frames"};
  // Without a run it counts as not run, even though no failure text is set.
  RecordingResult broken;
  EXPECT_EQ(totalLine({passed("a")}), "total: 1 of 1 recording passes\n");
  // The noun and the first verb follow the total, while fails follows the number of failures;
  // groups with a count of zero are left out.
  EXPECT_EQ(totalLine({passed("a"), failed}), "total: 1 of 2 recordings pass, 1 fails\n");
  EXPECT_EQ(totalLine({failed, failed, broken}), "total: 0 of 3 recordings pass, 2 fail, 1 could not be run\n");
}

}  // namespace
}  // namespace corvane::realdepth
