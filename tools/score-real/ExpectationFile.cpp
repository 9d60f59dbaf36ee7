/*
 * Turns a hand-written, tab-separated text into a list of expectations, or into one message at the
 * first line that does not fit. Reading the file is kept apart from parsing, so the parser works
 * on any text and uses the given name only in its messages. Each line is tested for being blank or
 * a comment, split into trimmed fields, then checked field by field in order: name, people, floor.
 * Nothing is returned from a text with a fault, not even the good lines before it.
 */
#include "ExpectationFile.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>

namespace corvane::realdepth {
namespace {

using R = scene::Result<std::vector<Expectation>>;

// No recording shows more people than this; a bigger figure is a typo, not a crowd.
constexpr uint32_t kMostPeople = 1000;

// Takes blanks, tabs and carriage returns off both ends: " 5 \r" becomes "5". Text made only of
// these becomes empty.
std::string trimmed(const std::string& text) {
  const char* blanks = " \t\r";
  const size_t first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// The fields of a line split at runs of tabs, each trimmed.
std::vector<std::string> fieldsOf(const std::string& line) {
  std::vector<std::string> fields;
  size_t pos = 0;
  while (pos < line.size()) {
    const size_t tab = line.find('\t', pos);
    const size_t end = tab == std::string::npos ? line.size() : tab;
    // Nothing is added between two adjacent tabs, so "hall\t\t5\tyes" gives three fields. A
    // stretch of spaces between tabs is not skipped: it counts as an empty field.
    if (end > pos) fields.push_back(trimmed(line.substr(pos, end - pos)));
    pos = end + 1;
  }
  return fields;
}

std::optional<uint32_t> wholeNumber(const std::string& text) {
  // Four digits at most keep the sum below far from overflow. The limit is on length, so "0005"
  // reads as 5 while "00005" is refused.
  if (text.empty() || text.size() > 4) return std::nullopt;
  uint32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint32_t>(c - '0');
  }
  if (value > kMostPeople) return std::nullopt;
  return value;
}

// Empty when the field is good, else the fault.
std::string parsePeople(const std::string& field, Expectation& out) {
  const std::string bad = "people \"" + field + "\": expected a count such as 5 or a range such as 0-1 (at most " +
                          std::to_string(kMostPeople) + ")";
  const size_t dash = field.find('-');
  // Without a dash, substr takes the whole field and the one number serves as both ends: "5" gives
  // 5 to 5. "0 - 1" is accepted since each side is trimmed; "-1" is refused because its low side
  // is empty.
  const auto low = wholeNumber(trimmed(field.substr(0, dash)));
  const auto high = dash == std::string::npos ? low : wholeNumber(trimmed(field.substr(dash + 1)));
  if (!low || !high) return bad;
  if (*low > *high) return "people \"" + field + "\": the range runs backwards";
  out.minPeople = *low;
  out.maxPeople = *high;
  return "";
}

// Changes ASCII letters only and does not depend on the locale, so "Yes" and "YES" both match.
std::string lowerCase(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

}  // namespace

std::string peopleText(const Expectation& e) {
  if (e.minPeople == e.maxPeople) return std::to_string(e.minPeople);
  return std::to_string(e.minPeople) + "-" + std::to_string(e.maxPeople);
}

scene::Result<std::vector<Expectation>> parseExpectations(const std::string& text, const std::string& where) {
  std::vector<Expectation> expectations;
  std::set<std::string> names;
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  while (std::getline(lines, line)) {
    ++number;
    // The mark has to go before the line is looked at: trimming does not remove it, so it would
    // hide a leading '#' or become part of the first name. rfind from position 0 tests the start
    // of the line only.
    if (number == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
    const std::string content = trimmed(line);
    if (content.empty() || content[0] == '#') continue;
    const std::string at = where + " line " + std::to_string(number) + ": ";
    const std::vector<std::string> fields = fieldsOf(line);
    if (fields.size() < 3) {
      return R::failure(at + "expected NAME, PEOPLE and FLOOR separated by tabs, then an optional note; found " +
                        std::to_string(fields.size()) + (fields.size() == 1 ? " field" : " fields"));
    }
    Expectation e;
    e.line = number;
    e.name = fields[0];
    // A name must be a single path component; these tests keep it from pointing outside the
    // recording folder or deeper into it.
    if (e.name == "." || e.name == ".." || e.name.find('/') != std::string::npos) {
      return R::failure(at + "\"" + e.name + "\" is not a recording name (a directory in the folder)");
    }
    // Names are compared exactly, so "Hall" and "hall" count as two recordings.
    if (!names.insert(e.name).second) return R::failure(at + e.name + " is listed twice");
    if (std::string fault = parsePeople(fields[1], e); !fault.empty()) return R::failure(at + fault);
    const std::string floor = lowerCase(fields[2]);
    if (floor != "yes" && floor != "no") return R::failure(at + "floor \"" + fields[2] + "\": expected yes or no");
    e.floorInView = floor == "yes";
    // Tabs inside a note split it into further fields, which are joined again with single spaces.
    for (size_t i = 3; i < fields.size(); ++i) e.note += (i > 3 ? " " : "") + fields[i];
    expectations.push_back(std::move(e));
  }
  // A text of only comments and blank lines counts as a failure, so an empty list is not returned
  // as success.
  if (expectations.empty()) return R::failure(where + ": lists no recording");
  return R::success(std::move(expectations));
}

scene::Result<std::vector<Expectation>> readExpectations(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return R::failure(path + ": cannot read (" + std::strerror(errno) + ")");
  std::ostringstream text;
  // An empty file yields empty text here, and the parser then reports that it lists no recording.
  text << in.rdbuf();
  if (in.bad()) return R::failure(path + ": read error");
  return parseExpectations(text.str(), path);
}

}  // namespace corvane::realdepth
