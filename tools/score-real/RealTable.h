#pragma once
// The real-depth table: one row per recording with what the module did and what a person counts
// there, then a legend, the faults behind each failed verdict and a total line. Plain text; the
// columns are as wide as their widest cell, so the table is printed once every recording has run.
// "-" marks a figure that does not exist (floor errors without a floor or without floor.txt, the
// figures of a run that failed).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ExpectationFile.h"
#include "RunTally.h"

namespace corvane::realdepth {

struct RecordingResult {
  Expectation expected;
  uint32_t frames = 0;         // in the unpacked recording
  uint32_t framesMissed = 0;   // frames the player never saw
  std::optional<RunSummary> run;  // none when the run failed
  std::string runFailure;      // why, when it failed
  std::vector<std::string> faults;  // the verdict's; empty for a pass

  bool passed() const { return run && faults.empty(); }
};

// Event frames grouped as "COUNT@FRAME", e.g. "5@0 1@45"; the first maxGroups groups, then
// "+N" more events; "-" for none.
std::string eventCell(const std::vector<UserEvent>& events, size_t maxGroups = 4);
// The histogram of users per frame as "USERS:FRAMES" pairs, e.g. "0:30 5:60".
std::string histogramCell(const RunSummary& run);

std::string formatTable(const std::vector<RecordingResult>& results);
std::string legend(uint32_t settleFrames);
// The faults of each failed recording and of each run that failed, one line each.
std::string faultLines(const std::vector<RecordingResult>& results);
// e.g. "total: 1 of 6 recordings pass, 4 fail, 1 could not be run".
std::string totalLine(const std::vector<RecordingResult>& results);

}  // namespace corvane::realdepth
