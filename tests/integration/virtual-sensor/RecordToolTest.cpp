// corvane-record-depth against the virtual sensor through the real OpenNI: what it records is what the
// sensor delivered, it stops cleanly when interrupted or when the sensor stops, and failing steps are
// reported with OpenNI's status and leave nothing behind.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "BuiltinScenes.h"
#include "ChildProcess.h"
#include "Recording.h"
#include "SceneRenderer.h"

namespace corvane::scene {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Gives the running test a directory of its own, named after suite and test. A parameterised test
// has slashes in both names, so it gets nested directories, which create_directories makes in one
// go. Each call empties the directory again, so a test calls this once, before it writes anything
// there.
std::string scratch() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const fs::path dir = fs::path(CORVANE_BUILD_DIR) / "tests" / "record-depth" /
                       (std::string(info->test_suite_name()) + "." + info->name());
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir.string();
}

// When faults is empty, ChildProcess::start removes CORVANE_SENSOR_FAULT from the child's
// environment, so a value set in the shell that runs the tests has no effect on the tool.
std::map<std::string, std::string> sensorEnvironment(const std::string& source, const std::string& faults = "") {
  return {{"OPEN_NI_INSTALL_PATH", VIRTUAL_SENSOR_OPENNI_ROOT},
          {"CORVANE_SENSOR_SOURCE", source},
          {"CORVANE_SENSOR_FAULT", faults}};
}

// A run that outlasts the 60 seconds is killed and leaves the status empty. An empty status equals
// no number, so the callers' status checks fail then too.
test::RunResult recordTool(const std::vector<std::string>& args, const std::map<std::string, std::string>& env) {
  std::vector<std::string> argv{RECORD_DEPTH_EXE};
  argv.insert(argv.end(), args.begin(), args.end());
  return test::runToEnd(argv, env, 60s);
}

// Uses EXPECT because gtest's ASSERT macros only work in functions returning void. If the
// recording can't be opened the result is empty, so the callers' checks on the frame count fail as
// well.
std::vector<std::vector<uint16_t>> readAll(const std::string& dir) {
  auto reader = RecordingReader::open(dir);
  EXPECT_TRUE(reader) << reader.error();
  std::vector<std::vector<uint16_t>> frames;
  if (!reader) return frames;
  for (std::size_t k = 0; k < reader->frameCount(); ++k) {
    // The buffer gets its full size first, because readDepth is handed only a bare pointer to
    // write through.
    frames.emplace_back(kFramePixels);
    EXPECT_FALSE(reader->readDepth(k, frames.back().data()));
  }
  return frames;
}

// A recording whose frame k has every pixel at 1000 + k.
std::string writeSource(const std::string& dir, int frames, FrameFormat format = FrameFormat::pgm) {
  auto writer = RecordingWriter::create(dir, false, format);
  EXPECT_TRUE(writer) << writer.error();
  for (int k = 0; k < frames; ++k) {
    // One value fills the whole frame, so the tests can tell from a single pixel which source
    // frame they have, and a frame mixed from two would show. Four frames give 1000, 1001, 1002
    // and 1003.
    const std::vector<uint16_t> frame(kFramePixels, static_cast<uint16_t>(1000 + k));
    EXPECT_FALSE(writer->writeFrame(frame.data(), nullptr));
  }
  return dir;
}

TEST(RecordTool, RecordsWhatTheSensorDelivers) {
  const std::string out = scratch() + "/rec";
  const auto r = recordTool({"--frames", "5", out}, sensorEnvironment("demo"));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // rfind with position 0 asks whether the output starts with this text. What follows the
  // directory on the second line is left open.
  EXPECT_EQ(r.out.rfind("Recording to " + out + "; Ctrl-C stops.\nRecorded 5 frames to " + out, 0), 0u) << r.out;
  const auto frames = readAll(out);
  ASSERT_EQ(frames.size(), 5u);
  // Each recorded frame is a later frame of the demo than the one before (the sensor's frame n shows
  // scene frame n - 1; a slow write may skip some).
  const Scene demo = *loadBuiltinScene("demo");
  SceneRenderer renderer(demo);
  std::vector<uint16_t> depth(kFramePixels), labels(kFramePixels);
  // Lives outside the loop over the recorded frames so that each search goes on where the last one
  // ended. If recorded frame 0 matches scene frame 2, the inner loop leaves 3 here, and recorded
  // frame 1 can't match frame 2 again.
  uint32_t sceneFrame = 0;
  for (std::size_t k = 0; k < frames.size(); ++k) {
    bool found = false;
    // The limit of 60 keeps a frame that matches nothing from being searched for endlessly. Once
    // it is reached, the remaining recorded frames are reported as not found too.
    for (; sceneFrame < 60 && !found; ++sceneFrame) {
      renderer.render(sceneFrame, depth.data(), labels.data());
      found = depth == frames[k];
    }
    EXPECT_TRUE(found) << "recorded frame " << k << " is no later frame of the demo";
  }
}

// The virtual sensor plays a PNG recording, and the recorder writes PNG frames, both losslessly.
TEST(RecordTool, RecordsAPngRecordingToPngFrames) {
  const std::string dir = scratch();
  const std::string source = writeSource(dir + "/source", 4, FrameFormat::png);
  const auto r = recordTool({"--png", "-n", "3", dir + "/rec"}, sensorEnvironment("loop:" + source));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::exists(dir + "/rec/depth/000002.png"));
  EXPECT_FALSE(fs::exists(dir + "/rec/depth/000002.pgm"));
  const auto frames = readAll(dir + "/rec");
  ASSERT_EQ(frames.size(), 3u);
  for (const auto& f : frames) {
    // The source holds the values 1000 to 1003. Only the range and the evenness of each frame are
    // checked here, not the order of the frames.
    EXPECT_GE(f[0], 1000);
    EXPECT_LE(f[0], 1003);
    EXPECT_EQ(f, std::vector<uint16_t>(kFramePixels, f[0]));
  }
}

TEST(RecordTool, KeepsWhatItGotWhenTheSensorStops) {
  const std::string dir = scratch();
  const std::string source = writeSource(dir + "/source", 4);
  // Asks for far more frames than the four in the source, so the run can only end by the sensor
  // running dry.
  const auto r = recordTool({"-n", "100", dir + "/rec"}, sensorEnvironment(source));
  EXPECT_EQ(r.status, 1);
  const auto frames = readAll(dir + "/rec");
  ASSERT_FALSE(frames.empty());
  // How many of the four frames get recorded can vary, so the expected message is built from what
  // is on disk, including the singular for one frame.
  const std::string held = frames.size() == 1 ? "the 1 frame" : "the " + std::to_string(frames.size()) + " frames";
  EXPECT_EQ(r.err,
            "corvane-record-depth: the sensor stopped delivering frames: A timeout has occurred when waiting "
            "for new data!; the recording holds " +
                held + " before\n");
  // Starts below 0 so that source frame 0 passes the first comparison. Frames may be skipped but
  // not repeated or reordered: 1000, 1002, 1003 gives 0, 2, 3 and passes.
  int previous = -1;
  for (const auto& f : frames) {
    EXPECT_GT(f[0] - 1000, previous);
    EXPECT_EQ(f, std::vector<uint16_t>(kFramePixels, f[0]));
    previous = f[0] - 1000;
  }
  EXPECT_EQ(previous, 3);  // the last frame the sensor sent
}

TEST(RecordTool, StopsCleanlyWhenInterrupted) {
  const std::string out = scratch() + "/rec";
  test::ChildProcess child;
  std::map<std::string, std::string> env = sensorEnvironment("demo");
  child.start({RECORD_DEPTH_EXE, out}, env);
  // The signal is sent only after the tool has announced that it can be stopped, so the test
  // doesn't interrupt it while it is still starting.
  ASSERT_TRUE(child.waitForOutput("Ctrl-C stops.", 20s)) << child.standardError();
  // At 30 frames per second this is time for about nine frames. The check below asks for only two,
  // which leaves room for a slow machine.
  std::this_thread::sleep_for(300ms);
  ::kill(child.pid(), SIGINT);
  const auto status = child.wait(10s);
  ASSERT_TRUE(status);
  // A child that died of the signal instead of handling it would show here as -2, the negative of
  // SIGINT.
  EXPECT_EQ(*status, 0) << child.standardError();
  const auto frames = readAll(out);
  EXPECT_GE(frames.size(), 2u);
  // The count the tool reports must be the count that can be read back, so a frame cut off by the
  // interrupt would be noticed.
  EXPECT_NE(child.standardOutput().find("Recorded " + std::to_string(frames.size()) + " frames to " + out),
            std::string::npos)
      << child.standardOutput();
}

// what becomes the end of the test's name, fault is handed to the sensor through the environment,
// and line is the expected error without the program's name and the newline.
struct StepFailure {
  const char* what;
  const char* fault;
  const char* line;
};

class RecordToolReportsAFailingStep : public ::testing::TestWithParam<StepFailure> {};

// scratch() makes only the parent of out, so the last check shows whether the tool created its
// output directory before the failing step. Standard output must be empty as well, without even
// the line that announces the recording.
TEST_P(RecordToolReportsAFailingStep, WithOpenNisStatusAndNoOutput) {
  const std::string out = scratch() + "/rec";
  const auto r = recordTool({out}, sensorEnvironment("demo", GetParam().fault));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, std::string("corvane-record-depth: ") + GetParam().line + "\n");
  EXPECT_EQ(r.out, "");
  EXPECT_FALSE(fs::exists(out));
}

// gtest accepts only letters, digits and underscores in these names, and they must be unique, so
// what has to stay a plain word.
INSTANTIATE_TEST_SUITE_P(
    Faults, RecordToolReportsAFailingStep,
    ::testing::Values(StepFailure{"create", "create-depth", "create depth generator: The device is not connected!"},
                      StepFailure{"config", "config-depth",
                                  "set 640 x 480 at 30 frames per second: This operation is invalid!"},
                      StepFailure{"start", "start", "start generating: The device is not connected!"}),
    [](const ::testing::TestParamInfo<StepFailure>& info) { return std::string(info.param.what); });

TEST(RecordTool, CountsASingleFrameAsOne) {
  const std::string out = scratch() + "/rec";
  const auto r = recordTool({"--frames", "1", out}, sensorEnvironment("demo", "wait-from:1"));
  ASSERT_EQ(r.status, 0) << r.err;
  // The text "1 frame to" doesn't occur in "1 frames to", so a wrong plural fails here.
  EXPECT_NE(r.out.find("Recorded 1 frame to " + out + " ("), std::string::npos) << r.out;
  EXPECT_EQ(readAll(out).size(), 1u);
}

TEST(RecordTool, RefusesToOverwriteOrToGuess) {
  const std::string dir = scratch();
  fs::create_directories(dir + "/full");
  std::ofstream(dir + "/full/keep.txt") << "x";
  auto r = recordTool({dir + "/full"}, sensorEnvironment("demo"));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "corvane-record-depth: " + dir + "/full: not empty (refusing to overwrite a recording)\n");
  r = recordTool({"-n", "none", dir + "/rec"}, sensorEnvironment("demo"));
  EXPECT_EQ(r.status, 1);
  // The option was given as -n, but the message names its long form.
  EXPECT_EQ(r.err, "corvane-record-depth: --frames: expected a whole number from 1 to 10000000, got \"none\"\n");
  r = recordTool({}, sensorEnvironment("demo"));
  // Status 2 marks a wrong command line, which also prints the usage. The refusals above end with
  // 1 and a single line.
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err.rfind("corvane-record-depth: expected the output directory\nUsage: corvane-record-depth", 0), 0u);
  EXPECT_FALSE(fs::exists(dir + "/rec"));
}

}  // namespace
}  // namespace corvane::scene
