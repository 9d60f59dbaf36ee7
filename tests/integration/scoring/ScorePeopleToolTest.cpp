// corvane-score-people as a user runs it: inputs refused before anything runs, the table and the
// verdict, the exit status against the targets, and an interruption that leaves nothing behind.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "BuiltinScenes.h"
#include "ChildProcess.h"
#include "Recording.h"
#include "SceneRenderer.h"

namespace corvane::scoring {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// Runs the scoring executable as a child process and checks its exit status together with what it
// prints. Tests that let the tool finish first write small recordings into directories named after
// the running test, then pass their paths as arguments. The interruption test starts the process
// itself instead, because it must send a signal while the tool is still working.
constexpr std::chrono::seconds kTimeout{60};

test::RunResult runTool(std::vector<std::string> args) {
  args.insert(args.begin(), SCORE_PEOPLE_EXE);
  return test::runToEnd(args, {{"OPEN_NI_INSTALL_PATH", CORVANE_OPENNI_ROOT}}, kTimeout);
}

// A fresh directory for this test's recording.
std::string recordingPath(const std::string& tag) {
  // The test's own name and the tag make the path, so one test can hold several recordings side by
  // side. Outside a running test there is no current test, and this pointer would be null.
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const fs::path dir = fs::path(CORVANE_BUILD_DIR) / "tests" / "score-people-tool" /
                       (std::string(info->test_suite_name()) + "." + info->name() + "." + tag);
  // Removes what an earlier run left but does not create the directory; a caller that needs it to
  // exist must create it.
  fs::remove_all(dir);
  return dir.string();
}

enum class Truth { None, Rendered, PersonOnAnEmptyRoom };

// A recording of the empty room's first frames: its truth as rendered, no truth, or a person drawn
// where the depth shows nobody; with or without floor.txt.
std::string writeEmptyRoom(const std::string& tag, uint32_t frames, Truth truth, bool withFloor) {
  const std::string dir = recordingPath(tag);
  const scene::Scene room = *scene::loadBuiltinScene("empty-room");
  auto writer = scene::RecordingWriter::create(dir, truth != Truth::None);
  EXPECT_TRUE(writer) << writer.error();
  scene::SceneRenderer renderer(room);
  std::vector<uint16_t> depth(scene::kFramePixels), labels(scene::kFramePixels);
  for (uint32_t f = 0; f < frames; ++f) {
    renderer.render(f, depth.data(), labels.data());
    // Painted after rendering, in each frame: 250 rows by 80 columns, or 20,000 labelled pixels.
    // The depth stays that of the empty room.
    if (truth == Truth::PersonOnAnEmptyRoom) {
      for (int row = 150; row < 400; ++row) {
        for (int column = 300; column < 380; ++column) labels[static_cast<size_t>(row) * scene::kFrameWidth + column] = 1;
      }
    }
    EXPECT_FALSE(writer->writeFrame(depth.data(), truth == Truth::None ? nullptr : labels.data()));
  }
  if (withFloor) {
    EXPECT_FALSE(writer->writeFloor(scene::trueFloorPlane(room)));
  }
  return dir;
}

struct Refusal {
  const char* what;
  std::vector<std::string> args;
  const char* error;
};

TEST(ScorePeopleTool, RefusesBadInputBeforeAnythingRuns) {
  const std::string noLabels = writeEmptyRoom("no-labels", 2, Truth::None, true);
  const std::string noFloor = writeEmptyRoom("no-floor", 2, Truth::Rendered, false);
  // Each of the two recordings lacks just one part, so its message can have no other cause. The
  // zero case passes -n, yet the message must name --frames.
  const Refusal cases[] = {
      {"nothing to score", {}, "no scene or recording to score"},
      {"unknown option", {"--bogus", "empty-room"}, "Usage: corvane-score-people"},
      {"no frames", {"-n", "0", "empty-room"}, "--frames \"0\": expected a whole number of frames from 1"},
      {"frames not a number", {"--frames", "ten", "empty-room"}, "--frames \"ten\""},
      {"unknown name after a good one", {"empty-room", "no-such-scene"},
       "\"no-such-scene\": neither a built-in scene ("},
      {"recording without labels", {noLabels}, "no labels/ directory, so there is no truth to score against"},
      {"recording without floor", {noFloor}, "no floor.txt, so the floor cannot be scored"},
  };
  for (const Refusal& c : cases) {
    const test::RunResult r = runTool(c.args);
    EXPECT_EQ(r.status, 2) << c.what;
    EXPECT_THAT(r.err, HasSubstr(c.error)) << c.what;
    // One case names a good scene before the bad one; empty output shows that no row was printed
    // for it.
    EXPECT_THAT(r.out, IsEmpty()) << c.what;
  }
}

TEST(ScorePeopleTool, OneRowPerInputThenTheVerdict) {
  const std::string recording = writeEmptyRoom("rendered", 30, Truth::Rendered, true);
  const test::RunResult r = runTool({"--quality-only", "--frames", "20", "empty-room", recording});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  std::vector<std::string> lines;
  // Only text ended by a newline becomes a line, so the verdict must end with one to be the last
  // entry.
  for (size_t start = 0, end; (end = r.out.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(r.out.substr(start, end - start));
  }
  ASSERT_GE(lines.size(), 4u) << r.out;
  EXPECT_THAT(lines[0], StartsWith("scene "));
  EXPECT_THAT(lines[1], StartsWith("empty-room "));
  EXPECT_THAT(lines[2], StartsWith(recording + "  "));
  EXPECT_EQ(lines.back(), "verdict: all targets met on 2 scenes (cost not checked)");
}

TEST(ScorePeopleTool, AMissedTargetFailsUnlessOnlyReporting) {
  // The truth shows a person the depth does not: the module rightly finds nobody, so the IoU misses.
  const std::string recording = writeEmptyRoom("phantom", 20, Truth::PersonOnAnEmptyRoom, true);
  const test::RunResult failing = runTool({"-q", recording});
  EXPECT_EQ(failing.status, 1) << failing.out << failing.err;
  // An empty result shares none of the 20,000 painted pixels, so the intersection over union is 0
  // / 20,000 = 0.
  EXPECT_THAT(failing.out, HasSubstr(recording + ": median IoU 0.000, target at least 0.90"));
  EXPECT_THAT(failing.out, HasSubstr("verdict: 1 target missed in 1 of 1 scene"));

  const test::RunResult reporting = runTool({"-q", "--report-only", "--events", recording});
  EXPECT_EQ(reporting.status, 0) << reporting.out << reporting.err;
  EXPECT_THAT(reporting.out, HasSubstr("verdict: 1 target missed in 1 of 1 scene"));
  // A newline straight after the colon tells this heading from the miss line, where text follows
  // on the same line.
  EXPECT_THAT(reporting.out, HasSubstr(recording + ":\n"));
}

TEST(ScorePeopleTool, InterruptedItRemovesItsTemporaryRecording) {
  const fs::path tmp = recordingPath("tmp");
  fs::create_directories(tmp);
  test::ChildProcess tool;
  tool.start({SCORE_PEOPLE_EXE, "-q", "empty-room"},
             {{"OPEN_NI_INSTALL_PATH", CORVANE_OPENNI_ROOT}, {"TMPDIR", tmp.string()}});
  // Interrupted while its recording is being written, or played once the header is out.
  const auto deadline = std::chrono::steady_clock::now() + kTimeout;
  // Polls until the first entry appears, since a signal sent earlier would find nothing to clean
  // up. The deadline ends the loop if none ever does.
  while (fs::is_empty(tmp) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_FALSE(fs::is_empty(tmp)) << "no temporary recording appeared";
  ::kill(tool.pid(), SIGINT);
  // 130 is 128 plus 2, the number of SIGINT, as shells report a process ended by a signal.
  EXPECT_EQ(tool.wait(kTimeout), 130) << tool.standardError();
  EXPECT_THAT(tool.standardError(), HasSubstr("interrupted"));
  // The iterator is dereferenced only if the check fails, when the directory has an entry to name.
  EXPECT_TRUE(fs::is_empty(tmp)) << fs::directory_iterator(tmp)->path();
}

}  // namespace
}  // namespace corvane::scoring
