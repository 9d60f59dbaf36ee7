// corvane-score-real as a user runs it: a missing folder, inputs refused before anything is
// unpacked, an unpack that fails, the table on recordings made here, an interruption, and the table
// on a real recording, each checked against what the recording holds. Nothing unpacked outlives a run.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BuiltinScenes.h"
#include "ChildProcess.h"
#include "Recording.h"
#include "SceneRenderer.h"

namespace corvane::realdepth {
namespace {

namespace fs = std::filesystem;
using ::testing::AnyOf;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

// Bounds one run of the tool. The interruption test applies it twice, first to the wait for the
// unpack and then to the wait for the exit, so that test can last longer than one timeout.
constexpr std::chrono::seconds kTimeout{90};
// Doubles as a marker: a refusal case whose expected error equals this text is excused from the
// rule that an error is a single line.
constexpr const char* kUsage = "Usage: corvane-score-real";

// This test's own directory, emptied.
fs::path testDir() {
  // The path comes from the running test, so call this inside a test body, and once per test: a
  // second call would delete what the first caller has put there.
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const fs::path dir = fs::path(CORVANE_BUILD_DIR) / "tests" / "score-real-tool" /
                       (std::string(info->test_suite_name()) + "." + info->name());
  // Cleared at the start, not the end, so a run's files stay for inspection. The call log is
  // appended to, so one left from an earlier run would spoil the checks on whether and how often
  // unpack ran.
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

void writeFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

std::string readFile(const fs::path& path) {
  // A file that cannot be opened reads as empty text and raises nothing; callers notice through
  // their own checks, such as the count of lines in the call log.
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void writeScript(const fs::path& path, const std::string& body) {
  writeFile(path, "#!/bin/sh\n" + body);
  // Adds the owner's rights to whatever the file already has. Without the execute right the tool
  // would refuse the folder for having no unpack script that can be run.
  fs::permissions(path, fs::perms::owner_all, fs::perm_options::add);
}

test::RunResult runTool(const fs::path& work, std::vector<std::string> args) {
  // Goes in front of the caller's arguments, which keep their order: further options, then the
  // folder, then recording names.
  args.insert(args.begin(), {SCORE_REAL_EXE, "--work", work.string()});
  return test::runToEnd(args, {{"OPEN_NI_INSTALL_PATH", CORVANE_OPENNI_ROOT}}, kTimeout);
}

// The empty room's first frames as a recording, with its true floor as floor.txt or without one.
void renderEmptyRoom(const fs::path& dir, uint32_t frames, bool withFloor) {
  const scene::Scene room = *scene::loadBuiltinScene("empty-room");
  auto writer = scene::RecordingWriter::create(dir.string(), false);
  // A fatal assertion leaves only this helper, not the test that called it. The helper has to
  // return void for these assertions to compile.
  ASSERT_TRUE(writer) << writer.error();
  scene::SceneRenderer renderer(room);
  std::vector<uint16_t> depth(scene::kFramePixels), labels(scene::kFramePixels);
  for (uint32_t f = 0; f < frames; ++f) {
    renderer.render(f, depth.data(), labels.data());
    // A true result from the writer means failure, hence ASSERT_FALSE. The renderer fills a label
    // buffer too, but only the depth is handed on.
    ASSERT_FALSE(writer->writeFrame(depth.data(), nullptr));
  }
  if (withFloor) {
    ASSERT_FALSE(writer->writeFloor(scene::trueFloorPlane(room)));
  }
}

// A folder in the real depth layout whose unpack copies recordings rendered beside it and logs each
// call's arguments, one line each.
struct Folder {
  fs::path dir;
  // A test that expects an unpack to succeed must put a recording here under the same name, since
  // the script copies from here and not from the folder.
  fs::path rendered;
  // Does not exist until the script first runs, so its mere existence tells whether anything was
  // unpacked.
  fs::path callLog;
};

Folder makeFolder(const fs::path& base, const std::string& expectTsv, const std::vector<std::string>& recordings) {
  Folder f{base / "folder", base / "rendered", base / "unpack-calls.log"};
  writeFile(f.dir / "expect.tsv", expectTsv);
  // The recordings in the folder are only empty depth directories, enough for their names to be
  // found; the frames that play come from the rendered copy.
  for (const std::string& name : recordings) fs::create_directories(f.dir / name / "depth");
  // $1 is the directory to unpack into and $2 the recording. The quotes keep paths with spaces
  // whole, which the refusal cases need because their directories are named after phrases. The
  // call is logged before the copy, so a failed copy still leaves its line, and set -e makes that
  // failure the script's exit status instead of the last echo's success.
  writeScript(f.dir / "unpack", "set -e\necho \"$1 $2\" >> '" + f.callLog.string() + "'\ncp -R '" + f.rendered.string() +
                                    "/'\"$2\" \"$1/$2\"\necho \"$2: copied to $1/$2\"\n");
  return f;
}

std::vector<std::string> linesOf(const std::string& text) {
  // Blank lines are kept as empty strings, which tableOf needs to find the table's end. A final
  // newline adds no entry, so back() is the last line printed: "a\n\nb\n" gives "a", "" and "b".
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A table row's cells: columns are two spaces or more apart, and no cell holds two spaces in a row.
std::vector<std::string> cellsOf(const std::string& row) {
  std::vector<std::string> cells;
  size_t pos = 0;
  while (pos < row.size()) {
    // For "room  45   yes" the gaps are at 4 and 8, giving "room", "45" and "yes". A single space
    // is no gap, so "ms mean" and "0:30 5:60" each stay one cell.
    const size_t gap = row.find("  ", pos);
    // In the last cell gap is npos, and substr cuts the oversized length to the end of the row.
    cells.push_back(row.substr(pos, gap - pos));
    if (gap == std::string::npos) break;
    // Trailing spaces give npos here, which ends the loop without adding an empty cell.
    pos = row.find_first_not_of(' ', gap);
  }
  return cells;
}

// The table's rows by recording, each a map from column title to cell.
using Row = std::map<std::string, std::string>;
std::map<std::string, Row> tableOf(const std::string& out) {
  std::map<std::string, Row> rows;
  std::vector<std::string> titles;
  for (const std::string& line : linesOf(out)) {
    if (titles.empty()) {
      // Everything before the heading is passed over. If no heading turns up the result is empty,
      // and the callers' row counts fail.
      if (line.rfind("recording  ", 0) == 0) titles = cellsOf(line);
      continue;
    }
    // The blank line closes the table, so the failure details and the total after it are not taken
    // for rows.
    if (line.empty()) break;
    const std::vector<std::string> cells = cellsOf(line);
    EXPECT_EQ(cells.size(), titles.size()) << line;
    Row row;
    // The size check above does not stop the test, so the loop stays within both lists. A column
    // left out here makes a later at() throw, which fails the test.
    for (size_t i = 0; i < cells.size() && i < titles.size(); ++i) row[titles[i]] = cells[i];
    rows[cells[0]] = row;
  }
  return rows;
}

uint32_t number(const std::string& cell) {
  EXPECT_FALSE(cell.empty());
  EXPECT_EQ(cell.find_first_not_of("0123456789"), std::string::npos) << "\"" << cell << "\" is not a count";
  // The leading zero lets an empty cell or "-" convert to 0 instead of throwing, so the failure
  // recorded above is reported and the remaining checks still run.
  return static_cast<uint32_t>(std::stoul("0" + cell));
}

bool isDecimal(const std::string& cell) {
  // The point is required: "0.53" passes, while "12", "-" and "-0.5" do not.
  return !cell.empty() && cell.find_first_not_of("0123456789.") == std::string::npos && cell.find('.') != std::string::npos;
}

// The histogram cell "0:30 5:60" as users -> frames.
std::map<uint32_t, uint32_t> histogramOf(const std::string& cell) {
  std::map<uint32_t, uint32_t> histogram;
  std::istringstream in(cell);
  for (std::string pair; in >> pair;) {
    const size_t colon = pair.find(':');
    EXPECT_NE(colon, std::string::npos) << cell;
    // Without a colon there are no two halves to convert; the pairs read so far are still
    // returned.
    if (colon == std::string::npos) break;
    histogram[number(pair.substr(0, colon))] = number(pair.substr(colon + 1));
  }
  return histogram;
}

// The checks every row must pass whatever the module did: its figures agree with one another, with
// the recording's frames and floor.txt, and with what a person counts there; the verdict agrees with
// the figures it can be read from.
void checkRow(const Row& row, uint32_t frames, bool hasFloorFile, const std::string& people, const std::string& floor,
              const std::string& out) {
  const std::string name = row.at("recording");
  SCOPED_TRACE(name);
  EXPECT_EQ(number(row.at("frames")), frames);
  EXPECT_EQ(row.at("people?"), people);
  EXPECT_EQ(row.at("floor?"), floor);
  // Missed frames have no user count, so the histogram must add up to the rest: 45 frames with 2
  // missed need counts that sum to 43.
  const uint32_t seen = frames - number(row.at("missed"));
  uint32_t histogramFrames = 0;
  uint32_t mostUsers = 0;
  for (const auto& [users, count] : histogramOf(row.at("users:frames"))) {
    histogramFrames += count;
    mostUsers = std::max(mostUsers, users);
  }
  EXPECT_EQ(histogramFrames, seen);
  if (number(row.at("ids")) == 0) {
    EXPECT_EQ(mostUsers, 0u);
    EXPECT_EQ(row.at("births"), "-");
    EXPECT_EQ(row.at("losses"), "-");
  } else {
    // Losses are left unchecked here, since a user can still be present when the recording ends.
    EXPECT_NE(row.at("births"), "-");
  }
  const bool floorFound = row.at("floor@") != "-";
  if (floorFound) {
    // The cell is a frame index counted from 0, so it has to stay below the frame count.
    EXPECT_LT(number(row.at("floor@")), frames);
  }
  for (const char* error : {"deg", "mm"}) {
    // An error can be given only when there is both a floor that was found and a true one to
    // compare it with.
    if (floorFound && hasFloorFile) {
      EXPECT_TRUE(isDecimal(row.at(error))) << error << " " << row.at(error);
    } else {
      EXPECT_EQ(row.at(error), "-") << error;
    }
  }
  for (const char* ms : {"ms mean", "ms p95", "ms max"}) EXPECT_TRUE(isDecimal(row.at(ms))) << ms;
  // Mean and p95 are each held against the maximum but not against each other, because a few very
  // slow frames can lift the mean above the p95.
  EXPECT_LE(std::stod(row.at("ms mean")), std::stod(row.at("ms max")));
  EXPECT_LE(std::stod(row.at("ms p95")), std::stod(row.at("ms max")));

  const std::string& verdict = row.at("verdict");
  // ERROR is not accepted, so this function is only for recordings that could be run.
  ASSERT_THAT(verdict, AnyOf("pass", "FAIL"));
  // For "0-1" the text after the dash gives 1. For "0" find returns npos, adding 1 wraps to 0, and
  // the whole text is read.
  const uint32_t maxPeople = number(people.substr(people.find('-') + 1));
  // Works one way only: these figures force a FAIL, but a FAIL without them is accepted. With
  // people "0-1", two ids seen one after the other must fail although no frame held more than one
  // user.
  const bool mustFail = (floor == "yes") != floorFound || mostUsers > maxPeople || number(row.at("ids")) > maxPeople;
  if (mustFail) {
    EXPECT_EQ(verdict, "FAIL");
  }
  if (verdict == "FAIL") {
    // The newline, indent and colon tie the match to a detail line of exactly this recording, so
    // "room" does not match a line about "room-no-floor-file".
    EXPECT_THAT(out, HasSubstr("\n  " + name + ": "));
  } else {
    EXPECT_THAT(out, Not(HasSubstr("\n  " + name + ": ")));
  }
}

void expectNothingLeft(const fs::path& work) {
  ASSERT_TRUE(fs::is_directory(work));
  // The message is evaluated only on failure, when the directory has an entry, so the iterator has
  // something to point at.
  EXPECT_TRUE(fs::is_empty(work)) << fs::directory_iterator(work)->path();
}

TEST(ScoreRealTool, WithoutTheFolderItSaysSoAndPasses) {
  const fs::path base = testDir();
  const fs::path missing = base / "no-such-folder";
  const test::RunResult r = runTool(base / "work", {missing.string()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "corvane-score-real: no real depth folder at " + missing.string() + ", so there is nothing to score\n");
  // Not even the work directory is created when there is nothing to score.
  EXPECT_FALSE(fs::exists(base / "work"));
}

struct Refusal {
  // Also names the case's directory, so it must be unique among the cases and usable as a file
  // name.
  const char* what;
  std::string expectTsv;
  std::vector<std::string> recordings;
  std::vector<std::string> options;  // before the folder
  std::vector<std::string> names;    // after it
  std::string error;
};

TEST(ScoreRealTool, RefusesBadInputBeforeAnythingIsUnpacked) {
  const fs::path base = testDir();
  const std::string good = "# name\tpeople\tfloor\nroom\t0\tyes\n";
  const Refusal cases[] = {
      {"a bad people count", "# name\tpeople\tfloor\nroom\tnone\tyes\n", {"room"}, {},
       {}, "expect.tsv line 2: people \"none\": expected a count such as 5 or a range such as 0-1"},
      {"a bad floor", "room\t0\tperhaps\n", {"room"}, {}, {}, "expect.tsv line 1: floor \"perhaps\": expected yes or no"},
      {"a line for a recording not there", good + "hall\t2\tyes\n", {"room"}, {}, {},
       "expect.tsv line 3: no recording hall in "},
      {"a recording without a line", good, {"room", "hall"}, {}, {}, "/hall: expect.tsv has no line for this recording"},
      {"an unknown name asked for", good, {"room"}, {}, {"room", "hal"}, "\"hal\": no such recording in "},
      {"an unknown option", good, {"room"}, {"--bogus"}, {}, kUsage},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path caseDir = base / c.what;
    const Folder folder = makeFolder(caseDir, c.expectTsv, c.recordings);
    std::vector<std::string> args = c.options;
    args.push_back(folder.dir.string());
    args.insert(args.end(), c.names.begin(), c.names.end());
    const test::RunResult r = runTool(caseDir / "work", args);
    // Status 2 means the run itself went wrong; 1 is kept for recordings that played and failed
    // their verdict.
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.err, HasSubstr(c.error));
    if (c.error != kUsage) {
      EXPECT_EQ(linesOf(r.err).size(), 1u) << r.err;
    }
    EXPECT_THAT(r.out, IsEmpty());
    EXPECT_FALSE(fs::exists(folder.callLog)) << "unpack ran";
    EXPECT_FALSE(fs::exists(caseDir / "work"));
  }
}

TEST(ScoreRealTool, RefusesAFolderWithoutItsFiles) {
  const fs::path base = testDir();
  struct Case {
    const char* what;
    const char* removed;
    std::string error;
  } cases[] = {
      {"no expect.tsv", "expect.tsv", "/folder/expect.tsv: cannot read"},
      {"no unpack", "unpack", "/folder/unpack: no unpack script that can be run"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Folder folder = makeFolder(base / c.what, "room\t0\tyes\n", {"room"});
    // Each case starts from a complete folder and loses one file, so the error can only be about
    // that file.
    fs::remove(folder.dir / c.removed);
    const test::RunResult r = runTool(base / c.what / "work", {folder.dir.string()});
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.err, HasSubstr(c.error));
    EXPECT_THAT(r.out, IsEmpty());
  }
  writeFile(base / "a-file", "not a folder\n");
  const test::RunResult r = runTool(base / "work", {(base / "a-file").string()});
  // A path that exists but is no directory is an error, unlike a path that does not exist, which
  // ends with status 0.
  EXPECT_EQ(r.status, 2);
  EXPECT_THAT(r.err, HasSubstr("/a-file is not a directory"));
}

TEST(ScoreRealTool, AnUnpackThatFailsIsARunThatFailed) {
  const fs::path base = testDir();
  // The broken recording needs no rendered frames, because the script turns it down before
  // reaching the copy.
  const Folder folder = makeFolder(base, "broken\t0\tyes\nroom\t0\tyes\n", {"broken", "room"});
  renderEmptyRoom(folder.rendered / "room", 40, true);
  // The folder's unpack refuses one recording the way the real one does, and copies the other.
  const std::string copying = readFile(folder.dir / "unpack");
  // The first line of the old script is dropped because writeScript adds its own "#!/bin/sh".
  writeScript(folder.dir / "unpack", "if [ \"$2\" = broken ]; then echo 'unpack: broken/depth/000000.png: not a PNG file' >&2; exit 2; fi\n" +
                                         copying.substr(copying.find('\n') + 1));
  const test::RunResult r = runTool(base / "work", {folder.dir.string()});
  // One recording that could not be run makes the status 2, whatever the verdict on the other.
  EXPECT_EQ(r.status, 2) << r.out << r.err;
  EXPECT_THAT(r.err, HasSubstr("unpack: broken/depth/000000.png: not a PNG file"));
  const auto rows = tableOf(r.out);
  ASSERT_EQ(rows.count("broken"), 1u) << r.out;
  EXPECT_EQ(rows.at("broken").at("verdict"), "ERROR");
  ASSERT_EQ(rows.count("room"), 1u) << r.out;
  EXPECT_THAT(rows.at("room").at("verdict"), AnyOf("pass", "FAIL"));
  // The command is checked in two pieces, because the directory between them is chosen by the tool
  // and unknown here.
  EXPECT_THAT(r.out, HasSubstr("  broken: run failed: " + folder.dir.string() + "/unpack "));
  EXPECT_THAT(r.out, HasSubstr(" broken ended with exit status 2"));
  EXPECT_THAT(linesOf(r.out).back(), StartsWith("total: "));
  EXPECT_THAT(linesOf(r.out).back(), HasSubstr("1 could not be run"));
  expectNothingLeft(base / "work");
}

TEST(ScoreRealTool, TheTableShowsWhatEachRecordingHolds) {
  const fs::path base = testDir();
  const Folder folder = makeFolder(base,
                                   "# name\tpeople\tfloor\tnote\n"
                                   "room\t0\tyes\tthe empty room with its floor\n"
                                   "\n"
                                   "room-no-floor-file\t0-1\tno\tthe same without floor.txt\n",
                                   {"room", "room-no-floor-file"});
  // The two lengths differ, so rows that were mixed up would fail the frame check.
  renderEmptyRoom(folder.rendered / "room", 45, true);
  renderEmptyRoom(folder.rendered / "room-no-floor-file", 36, false);
  const fs::path work = base / "work";
  const test::RunResult r = runTool(work, {folder.dir.string()});
  // Either verdict is acceptable, as it depends on what the module finds; the checks below only
  // require status, verdicts and total to agree.
  ASSERT_THAT(r.status, AnyOf(0, 1)) << r.out << r.err;

  const auto rows = tableOf(r.out);
  ASSERT_EQ(rows.size(), 2u) << r.out;
  checkRow(rows.at("room"), 45, true, "0", "yes", r.out);
  checkRow(rows.at("room-no-floor-file"), 36, false, "0-1", "no", r.out);
  const bool allPass = rows.at("room").at("verdict") == "pass" && rows.at("room-no-floor-file").at("verdict") == "pass";
  EXPECT_EQ(r.status, allPass ? 0 : 1);
  const size_t passes = (rows.at("room").at("verdict") == "pass") + (rows.at("room-no-floor-file").at("verdict") == "pass");
  EXPECT_THAT(linesOf(r.out).back(), StartsWith("total: " + std::to_string(passes) + " of 2 recordings pass"));

  // Each recording was unpacked by the folder's script into a fresh directory inside the work
  // directory, which is gone again.
  const std::vector<std::string> calls = linesOf(readFile(folder.callLog));
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_THAT(calls[0], StartsWith((work / "unpacked-").string()));
  EXPECT_THAT(calls[0], testing::EndsWith(" room"));
  EXPECT_THAT(calls[1], testing::EndsWith(" room-no-floor-file"));
  expectNothingLeft(work);
  // The progress lines of the unpack went to standard error, so standard output holds the table.
  EXPECT_THAT(r.err, HasSubstr("room: copied to "));
  EXPECT_THAT(r.out, Not(HasSubstr("copied to")));

  // Asked for one, it plays that one only.
  const test::RunResult one = runTool(work, {folder.dir.string(), "room-no-floor-file"});
  ASSERT_THAT(one.status, AnyOf(0, 1)) << one.out << one.err;
  const auto oneRow = tableOf(one.out);
  ASSERT_EQ(oneRow.size(), 1u) << one.out;
  checkRow(oneRow.at("room-no-floor-file"), 36, false, "0-1", "no", one.out);
}

TEST(ScoreRealTool, InterruptedItRemovesWhatItUnpacked) {
  const fs::path base = testDir();
  const Folder folder = makeFolder(base, "room\t0\tyes\n", {"room"});
  renderEmptyRoom(folder.rendered / "room", 150, true);
  const fs::path work = base / "work";
  test::ChildProcess tool;
  // Started without waiting for its end, since the signal needs the process id while the tool is
  // still running.
  tool.start({SCORE_REAL_EXE, "--work", work.string(), folder.dir.string()}, {{"OPEN_NI_INSTALL_PATH", CORVANE_OPENNI_ROOT}});
  // Interrupted while the recording plays, once it has been unpacked.
  const auto deadline = std::chrono::steady_clock::now() + kTimeout;
  while (!fs::exists(folder.callLog) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(fs::exists(folder.callLog)) << "the recording was never unpacked";
  // The log line is written before the copy, so this pause gives the copy time to finish and
  // playing time to begin.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ::kill(tool.pid(), SIGINT);
  // 130 is the shell's convention for an end by SIGINT: 128 plus signal number 2.
  EXPECT_EQ(tool.wait(kTimeout), 130) << tool.standardError();
  EXPECT_THAT(tool.standardError(), HasSubstr("interrupted"));
  expectNothingLeft(work);
}

// What the real folder says of a recording: its frames as played and its expect.tsv line.
struct RealRecording {
  std::string name;
  uint32_t frames = 0;
  bool hasFloorFile = false;
  std::string people;
  std::string floor;
};

RealRecording describeReal(const fs::path& folder, const std::string& name) {
  RealRecording rec;
  rec.name = name;
  uint32_t stored = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder / name / "depth")) ++stored;
  uint32_t hold = 1;
  if (fs::exists(folder / name / "hold.txt")) hold = static_cast<uint32_t>(std::stoul(readFile(folder / name / "hold.txt")));
  // Each stored image is played hold times: 20 images with a hold of 3 make 60 frames. Without
  // hold.txt each is played once.
  rec.frames = stored * hold;
  rec.hasFloorFile = fs::exists(folder / name / "floor.txt");
  for (const std::string& line : linesOf(readFile(folder / "expect.tsv"))) {
    // The tab makes the whole name match, so a recording whose name merely begins with this one is
    // passed over. If no line matches, people and floor stay empty.
    if (line.rfind(name + "\t", 0) != 0) continue;
    std::istringstream fields(line);
    std::string field;
    std::getline(fields, field, '\t');
    std::getline(fields, rec.people, '\t');
    std::getline(fields, rec.floor, '\t');
  }
  return rec;
}

std::vector<std::string> listing(const fs::path& dir) {
  std::vector<std::string> paths;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) paths.push_back(entry.path().string());
  // Directory order is unspecified, so two listings can be compared only once sorted. They hold
  // paths alone, so a change inside a file does not show.
  std::sort(paths.begin(), paths.end());
  return paths;
}

TEST(ScoreRealTool, ARealRecordingAsItHolds) {
  const fs::path folder = REAL_DEPTH_DIR;
  if (!fs::is_directory(folder)) GTEST_SKIP() << "no real depth folder at " << folder.string() << ", so this is skipped";
  // The shortest recording: 60 frames, no floor in view and no floor.txt.
  const std::string name = "pcl-person-close";
  if (!fs::is_directory(folder / name)) GTEST_SKIP() << folder.string() << " has no " << name << ", so this is skipped";
  const std::vector<std::string> before = listing(folder);
  const fs::path work = testDir() / "work";
  const test::RunResult r = runTool(work, {folder.string(), name});
  ASSERT_THAT(r.status, AnyOf(0, 1)) << r.out << r.err;

  const auto rows = tableOf(r.out);
  ASSERT_EQ(rows.size(), 1u) << r.out;
  ASSERT_EQ(rows.count(name), 1u) << r.out;
  // The expected figures are read straight from the folder, independently of what the tool
  // printed.
  const RealRecording rec = describeReal(folder, name);
  checkRow(rows.at(name), rec.frames, rec.hasFloorFile, rec.people, rec.floor, r.out);
  const bool passed = rows.at(name).at("verdict") == "pass";
  EXPECT_EQ(r.status, passed ? 0 : 1);
  // With a single recording the wording is singular, and the whole line is compared, including the
  // part about failures that appears only when there is one.
  EXPECT_EQ(linesOf(r.out).back(), std::string("total: ") + (passed ? "1" : "0") + " of 1 recording passes" +
                                       (passed ? "" : ", 1 fails"));
  expectNothingLeft(work);
  EXPECT_EQ(listing(folder), before);
}

}  // namespace
}  // namespace corvane::realdepth
