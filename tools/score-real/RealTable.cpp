/*
 * Builds the report on real recordings as strings and leaves the printing to the caller. Each
 * result becomes one row of text cells, and the table is laid out only when all rows exist,
 * because a column's width depends on its widest cell. Fault lines and the total are worked out
 * from the same results, with a run that failed kept apart from a run that was judged and found
 * wrong. No state is kept between calls.
 */
#include "RealTable.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace corvane::realdepth {
namespace {

struct Column {
  const char* title;
  bool text;  // text is left-aligned, figures right-aligned
};

// The order here must match the enum below, which names the cells by position.
constexpr Column kColumns[] = {
    {"recording", true}, {"frames", false},      {"missed", false}, {"floor@", false}, {"deg", false},
    {"mm", false},       {"users:frames", true}, {"ids", false},    {"births", true},  {"losses", true},
    {"ms mean", false},  {"ms p95", false},      {"ms max", false}, {"people?", false}, {"floor?", false},
    {"verdict", true}};
constexpr size_t kColumnCount = sizeof kColumns / sizeof kColumns[0];
// Where each column sits in kColumns.
enum Cell : size_t {
  kName, kFrames, kMissed, kFloorFrame, kFloorDeg, kFloorMm, kHistogram, kIds, kBirths, kLosses,
  kMeanMs, kP95Ms, kMaxMs, kPeople, kFloorInView, kVerdict
};
// Catches a column added on one side only. Two entries swapped in one list would still compile and
// put figures under the wrong title.
static_assert(kVerdict + 1 == kColumnCount, "one cell per column");
using Cells = std::array<std::string, kColumnCount>;

// Rounds to the given number of decimals, so 1.236 with 2 gives "1.24"; a missing value gives "-".
std::string fixed(const std::optional<double>& value, int decimals) {
  if (!value) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", decimals, *value);
  return text;
}

Cells cellsOf(const RecordingResult& r) {
  Cells c;
  // Every cell starts as "-", so a cell that is not set later, as after the early return for a
  // failed run, already shows that there is no figure.
  c.fill("-");
  c[kName] = r.expected.name;
  c[kFrames] = std::to_string(r.frames);
  c[kPeople] = peopleText(r.expected);
  c[kFloorInView] = r.expected.floorInView ? "yes" : "no";
  // What is known without a run (name, frames, expected people and floor) is filled in above. The
  // missed count stays "-" even though the result holds a number, since no run backs it.
  if (!r.run) {
    c[kVerdict] = "ERROR";
    return c;
  }
  const RunSummary& s = *r.run;
  c[kMissed] = std::to_string(r.framesMissed);
  if (s.firstFloorFrame) c[kFloorFrame] = std::to_string(*s.firstFloorFrame);
  c[kFloorDeg] = fixed(s.worstFloorNormalErrorDeg, 2);
  c[kFloorMm] = fixed(s.worstFloorOffsetErrorMm, 1);
  c[kHistogram] = histogramCell(s);
  c[kIds] = std::to_string(s.ids.size());
  c[kBirths] = eventCell(s.births);
  c[kLosses] = eventCell(s.losses);
  c[kMeanMs] = fixed(s.meanMs, 2);
  c[kP95Ms] = fixed(s.p95Ms, 2);
  c[kMaxMs] = fixed(s.maxMs, 2);
  c[kVerdict] = r.faults.empty() ? "pass" : "FAIL";
  return c;
}

}  // namespace

// Only neighbouring events with the same frame are grouped, so the list must be in frame order.
// Five events at frame 0 and one at 45 give "5@0 1@45".
std::string eventCell(const std::vector<UserEvent>& events, size_t maxGroups) {
  if (events.empty()) return "-";
  std::string out;
  size_t groups = 0;
  for (size_t i = 0; i < events.size();) {
    size_t j = i;
    while (j < events.size() && events[j].frame == events[i].frame) ++j;
    // Counts the events left, not the groups: with a limit of 4, events at frames 1, 2, 3, 4, 5
    // and 5 end in "+2".
    if (groups == maxGroups) return out + " +" + std::to_string(events.size() - i);
    out += (out.empty() ? "" : " ") + std::to_string(j - i) + "@" + std::to_string(events[i].frame);
    ++groups;
    i = j;
  }
  return out;
}

// Pairs appear in the order in which usersPerFrame is walked; an empty histogram gives "-".
std::string histogramCell(const RunSummary& run) {
  std::string out;
  for (const auto& [users, frames] : run.usersPerFrame) {
    out += (out.empty() ? "" : " ") + std::to_string(users) + ":" + std::to_string(frames);
  }
  return out.empty() ? "-" : out;
}

std::string formatTable(const std::vector<RecordingResult>& results) {
  std::vector<Cells> rows;
  Cells titles;
  for (size_t i = 0; i < kColumnCount; ++i) titles[i] = kColumns[i].title;
  // The titles go in as the first row, so they take part in the widths and no column is narrower
  // than its title.
  rows.push_back(titles);
  for (const RecordingResult& r : results) rows.push_back(cellsOf(r));
  std::array<size_t, kColumnCount> widths{};
  for (const Cells& row : rows) {
    // Width is counted in bytes, which equals the printed width for plain ASCII text.
    for (size_t i = 0; i < kColumnCount; ++i) widths[i] = std::max(widths[i], row[i].size());
  }
  std::string out;
  for (const Cells& row : rows) {
    std::string line;
    for (size_t i = 0; i < kColumnCount; ++i) {
      // Cannot go below zero, because the width is the largest size found in this column over the
      // same rows.
      const std::string pad(widths[i] - row[i].size(), ' ');
      if (i > 0) line += "  ";
      line += kColumns[i].text ? row[i] + pad : pad + row[i];
    }
    // The last column is left-aligned, so "pass" under "verdict" would end in three spaces; they
    // are cut here. The verdict cell is never empty, so only padding goes.
    line.erase(line.find_last_not_of(' ') + 1);
    out += line + "\n";
  }
  return out;
}

// Pass the settle frame count that the verdicts were judged with, or the text describes another
// rule. "One second" is fixed text and fits only a count that equals one second of frames.
std::string legend(uint32_t settleFrames) {
  return "frames: frames of the unpacked recording; missed: frames the player never saw\n"
         "floor@: first frame with a floor; deg/mm: worst normal and offset error of the reported floor against\n"
         "  floor.txt (an estimate from the same depth) over the frames with a floor\n"
         "users:frames: how many frames had that many users in the user label map\n"
         "ids: distinct user ids; births/losses: COUNT@FRAME, ids that came into or left the label map there\n"
         "ms mean/p95/max: the module's update time per frame (xnWaitOneUpdateAll with the frame already waiting)\n"
         "people?/floor?: what a person counts there (expect.tsv)\n"
         "verdict: the count in range in every frame from frame " + std::to_string(settleFrames) +
         " (one second) on and never above it, one id\n"
         "  each and no id coming or going from then on; floor found before frame " + std::to_string(settleFrames) +
         " where one is in view,\n"
         "  never reported where none is\n";
}

// A failed run is listed with its reason, and any faults stored with it follow. The text is empty
// when there is nothing to list, so a caller can test for that.
std::string faultLines(const std::vector<RecordingResult>& results) {
  std::string out;
  for (const RecordingResult& r : results) {
    if (!r.run) out += "  " + r.expected.name + ": run failed: " + r.runFailure + "\n";
    for (const std::string& fault : r.faults) out += "  " + r.expected.name + ": " + fault + "\n";
  }
  return out;
}

std::string totalLine(const std::vector<RecordingResult>& results) {
  const auto passed = static_cast<size_t>(std::count_if(results.begin(), results.end(), [](const RecordingResult& r) { return r.passed(); }));
  const auto failedRuns = static_cast<size_t>(std::count_if(results.begin(), results.end(), [](const RecordingResult& r) { return !r.run; }));
  // A result without a run cannot pass, so the two counts never overlap and the subtraction cannot
  // wrap. With 6 results, 1 passed and 1 not run, 4 are left as failed.
  const size_t failed = results.size() - passed - failedRuns;
  std::string out = "total: " + std::to_string(passed) + " of " + std::to_string(results.size()) +
                    (results.size() == 1 ? " recording passes" : " recordings pass");
  if (failed > 0) out += ", " + std::to_string(failed) + " " + (failed == 1 ? "fails" : "fail");
  if (failedRuns > 0) out += ", " + std::to_string(failedRuns) + " could not be run";
  return out + "\n";
}

}  // namespace corvane::realdepth
