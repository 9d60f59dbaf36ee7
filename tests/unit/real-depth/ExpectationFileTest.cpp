// expect.tsv as people write it: comments, ranges, lined-up columns, Windows line ends; and every
// line that does not fit refused with the line's number.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ExpectationFile.h"

namespace corvane::realdepth {
namespace {

// One text mixes all the accepted layouts, so the checks also show that skipped lines do not
// disturb the entries around them.
TEST(ExpectationFile, ReadsCountsRangesFloorsAndNotes) {
  const std::string text =
      "# What a person would count.\n"
      "# name\tpeople\tfloor\tnote\n"
      "\n"
      "five\t5\tyes\tfive adults standing\n"
      "   # an indented comment\n"
      "close\t0-1\tno\tmay or may not be a user\n"
      "lined-up\t\t\t0\t\tYES\n"
      "spaced\t 2 - 3 \t no \tnote\twith a tab\r\n";
  auto parsed = parseExpectations(text, "expect.tsv");
  // Stops here on failure, because the checks below dereference the result and index four entries.
  ASSERT_TRUE(parsed) << parsed.error();
  ASSERT_EQ(parsed->size(), 4u);
  const Expectation& five = (*parsed)[0];
  EXPECT_EQ(five.name, "five");
  EXPECT_EQ(five.minPeople, 5u);
  EXPECT_EQ(five.maxPeople, 5u);
  EXPECT_TRUE(five.floorInView);
  EXPECT_EQ(five.note, "five adults standing");
  // Line numbers count comments and blank lines too: two comments and an empty line precede this
  // entry, though it is first in the result.
  EXPECT_EQ(five.line, 4);
  EXPECT_EQ(peopleText(five), "5");

  const Expectation& close = (*parsed)[1];
  EXPECT_EQ(close.minPeople, 0u);
  EXPECT_EQ(close.maxPeople, 1u);
  EXPECT_FALSE(close.floorInView);
  EXPECT_EQ(close.line, 6);
  EXPECT_EQ(peopleText(close), "0-1");

  // Several tabs in a row act as one separator, so columns can be lined up by eye, and YES is
  // accepted in capitals. With no fourth field the note is empty.
  const Expectation& linedUp = (*parsed)[2];
  EXPECT_EQ(linedUp.name, "lined-up");
  EXPECT_EQ(linedUp.maxPeople, 0u);
  EXPECT_TRUE(linedUp.floorInView);
  EXPECT_EQ(linedUp.note, "");

  // Spaces around fields and around the dash are dropped, a tab inside the note becomes a space,
  // and the carriage return does not end up in the note.
  const Expectation& spaced = (*parsed)[3];
  EXPECT_EQ(spaced.minPeople, 2u);
  EXPECT_EQ(spaced.maxPeople, 3u);
  EXPECT_FALSE(spaced.floorInView);
  EXPECT_EQ(spaced.note, "note with a tab");
}

TEST(ExpectationFile, IgnoresAByteOrderMarkAtTheStart) {
  // The hex escape ends at the r because that is not a hex digit; a name starting with a to f
  // would be swallowed into the last escape.
  auto parsed = parseExpectations("\xEF\xBB\xBFroom\t0\tyes\n", "expect.tsv");
  ASSERT_TRUE(parsed) << parsed.error();
  EXPECT_EQ((*parsed)[0].name, "room");
}

// The text in what labels a failing case and also picks the expected line number in the loop, so
// renaming the duplicate case means changing both places.
struct Refusal {
  const char* what;
  const char* line;
  const char* fault;
};

TEST(ExpectationFile, RefusesABadLineNamingIt) {
  // The faults are fragments of the message, some cut short where an earlier case already covers
  // the full wording. The empty floor case holds a single space, which still counts as a third
  // field and so reaches the floor check.
  const Refusal cases[] = {
      {"too few fields", "room\t0\n", "expected NAME, PEOPLE and FLOOR separated by tabs, then an optional note; found 2 fields"},
      {"spaces for tabs", "room 0 yes\n", "found 1 field"},
      {"a word for a count", "room\tfive\tyes\n", "people \"five\": expected a count such as 5 or a range such as 0-1"},
      {"a negative count", "room\t-1\tyes\n", "people \"-1\": expected a count"},
      {"an open range", "room\t0-\tyes\n", "people \"0-\": expected a count"},
      {"two dashes", "room\t0-1-2\tyes\n", "people \"0-1-2\": expected a count"},
      {"a fraction", "room\t1.5\tyes\n", "people \"1.5\": expected a count"},
      {"a range backwards", "room\t2-1\tyes\n", "people \"2-1\": the range runs backwards"},
      {"a huge count", "room\t99999\tyes\n", "people \"99999\": expected a count"},
      {"a floor neither yes nor no", "room\t0\tmaybe\n", "floor \"maybe\": expected yes or no"},
      {"an empty floor", "room\t0\t \n", "floor \"\": expected yes or no"},
      {"a path for a name", "../room\t0\tyes\n", "\"../room\" is not a recording name"},
      {"a name twice", "room\t0\tyes\nroom\t1\tno\n", "room is listed twice"},
  };
  for (const Refusal& c : cases) {
    const std::string text = std::string("# header\n") + c.line;
    auto parsed = parseExpectations(text, "/data/expect.tsv");
    ASSERT_FALSE(parsed) << c.what;
    const int badLine = std::string(c.what) == "a name twice" ? 3 : 2;
    // Searching backwards from position 0 can only match at the start, so this tests for a prefix:
    // path, line number, then the fault.
    EXPECT_EQ(parsed.error().rfind("/data/expect.tsv line " + std::to_string(badLine) + ": ", 0), 0u)
        << c.what << ": " << parsed.error();
    EXPECT_NE(parsed.error().find(c.fault), std::string::npos) << c.what << ": " << parsed.error();
    // The message must stay on one line, without the line end of the input it quotes.
    EXPECT_EQ(parsed.error().find('\n'), std::string::npos) << c.what;
  }
}

// A file with nothing but comments is an error, not an empty list, and its message carries no line
// number.
TEST(ExpectationFile, RefusesAFileThatListsNothing) {
  auto parsed = parseExpectations("# only comments\n\n", "expect.tsv");
  ASSERT_FALSE(parsed);
  EXPECT_EQ(parsed.error(), "expect.tsv: lists no recording");
}

TEST(ExpectationFile, NamesAFileItCannotRead) {
  // Nothing here creates this directory, so opening the file has to fail.
  const std::string path = std::string(CORVANE_BUILD_DIR) + "/tests/no-such-dir/expect.tsv";
  auto read = readExpectations(path);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().rfind(path + ": cannot read", 0), 0u) << read.error();
}

TEST(ExpectationFile, ReadsTheFileFromDisk) {
  const std::filesystem::path dir = std::filesystem::path(CORVANE_BUILD_DIR) / "tests" / "expectation-file";
  // Succeeds when the directory is left from an earlier run, and the stream below truncates the
  // old file, so the test can be repeated.
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "expect.tsv").string();
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before it is read.
  std::ofstream(path) << "room\t0\tyes\tan empty room\n";
  auto read = readExpectations(path);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ((*read)[0].note, "an empty room");
}

}  // namespace
}  // namespace corvane::realdepth
