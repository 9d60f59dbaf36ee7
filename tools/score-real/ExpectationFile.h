#pragma once
// What a person looking at each real recording would count there, read from the recording folder's
// expect.tsv: one recording a line, fields separated by tabs (a run of tabs counts as one, so that
// columns may be lined up), "NAME PEOPLE FLOOR [NOTE]":
//   PEOPLE  a count ("5") or a range of counts that are all right ("0-1");
//   FLOOR   "yes" (a floor is in view and must be found) or "no" (none is, and none may be reported).
// Lines whose first non-blank character is '#', and blank lines, are comments. Spaces around a field,
// a carriage return at the end of a line and a UTF-8 byte order mark at the start are ignored.
// Any other line that does not fit is refused with one line naming the file's line and the fault.
#include <cstdint>
#include <string>
#include <vector>

#include "Result.h"

namespace corvane::realdepth {

struct Expectation {
  std::string name;
  uint32_t minPeople = 0;
  uint32_t maxPeople = 0;
  bool floorInView = false;
  std::string note;
  int line = 0;  // in expect.tsv, counted from 1
};

// The people count as expect.tsv writes it: "5" or "0-1".
std::string peopleText(const Expectation& expectation);

// Parses the file's text; where names the file in failures (e.g. "/data/real-depth/expect.tsv").
scene::Result<std::vector<Expectation>> parseExpectations(const std::string& text, const std::string& where);

// Reads and parses the file.
scene::Result<std::vector<Expectation>> readExpectations(const std::string& path);

}  // namespace corvane::realdepth
