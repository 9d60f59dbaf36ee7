/*
 * Prints scene results as a fixed-width text table and lists the targets they miss. The header and
 * the rows go through the same line function, which takes its widths from one column list, so
 * titles and figures stay aligned as long as the cells keep that list's order. The verdict text
 * and the yes-or-no answer both draw on one function for the misses, so they agree when given the
 * same arguments.
 */
#include "ScoreTable.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace corvane::scoring {
namespace {

// The width is a minimum: a longer cell is printed whole and pushes the rest of its row to the
// right.
struct Column {
  const char* title;
  int width;
};

// After the scene name, in row order.
constexpr Column kColumns[] = {
    {"frames", 6}, {"missed", 6}, {"IoU med", 7}, {"IoU min", 7}, {"switch", 6}, {"lost", 5}, {"new", 5},
    {"entry", 6},  {"start", 6},  {"false", 6},   {"floor@", 6},  {"nofloor", 7}, {"deg", 6},  {"mm", 6},
    {"ms/frame", 8}, {"ms max", 7}};
// Sizes the cell array, so a column added to the list also needs a cell at the same place in
// row(); one left out at the end would print blank.
constexpr size_t kColumnCount = sizeof kColumns / sizeof kColumns[0];

// A dash keeps "no value" apart from a real 0. An infinite floor error comes out as text such as
// "inf".
std::string fixed(const std::optional<double>& value, int decimals) {
  if (!value) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", decimals, *value);
  return text;
}

template <class T>
std::string whole(const std::optional<T>& value) {
  return value ? std::to_string(*value) : "-";
}

using Cells = std::array<std::string, kColumnCount>;

std::string line(const std::string& name, size_t nameWidth, const Cells& cells) {
  std::string out = name;
  // Never cuts a name: one longer than the column widens its own row instead.
  out.resize(std::max(nameWidth, name.size()), ' ');
  for (size_t i = 0; i < cells.size(); ++i) {
    const size_t width = static_cast<size_t>(kColumns[i].width);
    out += "  ";
    // Right-aligns the cell: "12" in a column of 6 gets 4 spaces, after the 2 that separate
    // columns.
    if (cells[i].size() < width) out.append(width - cells[i].size(), ' ');
    out += cells[i];
  }
  return out + "\n";
}

// Quality misses come first, then cost misses; without checkCost the cost figures are not compared
// at all.
std::vector<std::string> missesOf(const SceneResult& r, const Targets& t, bool checkCost) {
  std::vector<std::string> misses = qualityMisses(r.score, t);
  if (checkCost) {
    for (std::string& m : costMisses(r.cost, t)) misses.push_back(std::move(m));
  }
  return misses;
}

}  // namespace

// At least 5 wide, the length of the "scene" title.
ScoreTable::ScoreTable(size_t nameWidth) : nameWidth_(std::max<size_t>(nameWidth, 5)) {}

std::string ScoreTable::header() const {
  Cells titles;
  for (size_t i = 0; i < kColumnCount; ++i) titles[i] = kColumns[i].title;
  return line("scene", nameWidth_, titles);
}

std::string ScoreTable::row(const SceneResult& r) const {
  const SceneScore& s = r.score;
  std::string entry = whole(s.worstEntryFrames);
  // The star follows the number, as in "12*", and takes up one character of the column.
  if (s.entriesNeverLabelled > 0) entry += "*";
  std::string start = whole(s.worstStartFrames);
  if (s.startsNeverLabelled > 0) start += "*";
  const Cells cells = {
      std::to_string(s.frames),
      std::to_string(r.cost.framesMissed),
      fixed(s.medianIoU, 3),
      fixed(s.worstIoU, 3),
      std::to_string(s.idSwitches),
      std::to_string(s.spuriousLostUsers),
      std::to_string(s.spuriousNewUsers),
      entry,
      start,
      std::to_string(s.falseUserFrames),
      whole(s.firstFloorFrame),
      std::to_string(s.framesWithoutFloor),
      fixed(s.worstFloorNormalErrorDeg, 2),
      fixed(s.worstFloorOffsetErrorMm, 1),
      fixed(r.cost.meanUpdateMs, 2),
      fixed(r.cost.maxUpdateMs, 2)};
  return line(r.name, nameWidth_, cells);
}

// The numbers come from the rules passed in, so these must be the ones the scenes were scored with
// for the text to be true.
std::string ScoreTable::legend(const ScoringRules& rules) {
  return "frames: frames scored; missed: recording frames the player never saw\n"
         "IoU med/min: mask IoU of each in-view person (at least " + std::to_string(rules.minInViewPixels) +
         " truth pixels) and frame with its user (0 without one)\n"
         "switch: id switches, also a person back within " + std::to_string(rules.keepIdFrames) +
         " frames under a new id; lost/new: spurious lost and new users\n"
         "entry: worst frames from full entry to the first label (* a person was never labelled: a lower bound)\n"
         "start: the same from the first frame, for people in view at the first frame\n"
         "false: user-frames of users who are no person's user\n"
         "floor@: first frame with a floor; nofloor: frames without one\n"
         "deg/mm: worst floor normal and offset error over the frames with a floor\n"
         "ms/frame, ms max: the module's update time per frame, mean and worst (xnWaitOneUpdateAll with the\n"
         "  frame already waiting)\n";
}

std::string verdict(const std::vector<SceneResult>& results, const Targets& targets, bool checkCost) {
  std::string out;
  size_t missed = 0;
  size_t scenesMissing = 0;
  for (const SceneResult& r : results) {
    const std::vector<std::string> misses = missesOf(r, targets, checkCost);
    for (const std::string& m : misses) out += "  " + r.name + ": " + m + "\n";
    // Only a note: it adds nothing to the count of misses, so a scene with unseen frames can still
    // meet all targets. It appears whether or not cost is checked.
    if (r.cost.framesMissed > 0) {
      out += "  " + r.name + ": note: " + std::to_string(r.cost.framesMissed) +
             " frames were never seen, so the module ran on fewer frames than the recording has\n";
    }
    missed += misses.size();
    if (!misses.empty()) ++scenesMissing;
  }
  const std::string scenes = std::to_string(results.size()) + (results.size() == 1 ? " scene" : " scenes");
  // Counts missed targets, not scenes: two misses in one scene of three read "2 targets missed in
  // 1 of 3 scenes". With no results at all the verdict is that all targets are met.
  if (missed == 0) {
    out += "verdict: all targets met on " + scenes + (checkCost ? "" : " (cost not checked)") + "\n";
  } else {
    out += "verdict: " + std::to_string(missed) + (missed == 1 ? " target" : " targets") + " missed in " +
           std::to_string(scenesMissing) + " of " + scenes + "\n";
  }
  return out;
}

// Stops at the first scene with a miss, and is true for an empty list, in line with verdict().
bool allTargetsMet(const std::vector<SceneResult>& results, const Targets& targets, bool checkCost) {
  return std::all_of(results.begin(), results.end(),
                     [&](const SceneResult& r) { return missesOf(r, targets, checkCost).empty(); });
}

}  // namespace corvane::scoring
