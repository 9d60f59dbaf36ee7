// The tracker and the tools as a hostile or careless user meets them: relative paths given from
// another directory, standard descriptors closed, a named pipe where a file should be, the process
// stopped and continued, keys typed faster than frames. The real executables under Xvfb, on the
// virtual sensor through the real OpenNI, sending to a UDP socket of the test whose datagrams are
// decoded by oscpack's parser; the frame-log preload says which frame the tracker took when.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "BuiltinScenes.h"
#include "FrameLog.h"
#include "OscDecode.h"
#include "Recording.h"
#include "SceneRenderer.h"
#include "TrackerProcess.h"
#include "UdpReceiver.h"
#include "XDisplay.h"

namespace corvane::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Generous for a loaded two-core machine running the sanitizer build: every wait here ends as soon as
// what it waits for happens, and only a fault makes it run out.
constexpr auto kStartTimeout = 30s;
constexpr auto kEndTimeout = 15s;

const std::string kRecordTool = std::string(CORVANE_BUILD_DIR) + "/tools/record-depth/corvane-record-depth";
const std::string kRenderTool = std::string(CORVANE_BUILD_DIR) + "/tools/render-scene/corvane-render-scene";
const std::string kScoreTool = std::string(CORVANE_BUILD_DIR) + "/tools/score-people/corvane-score-people";

// argv that runs the program in directory dir, as a user who started it there.
std::vector<std::string> inDirectory(const fs::path& dir, std::vector<std::string> argv) {
  argv.insert(argv.begin(), {"/usr/bin/env", "-C", dir.string()});
  return argv;
}

// argv that runs the program with the shell's redirections applied first (">&-" closes stdout).
std::vector<std::string> withRedirections(const std::string& redirections, std::vector<std::string> argv) {
  argv.insert(argv.begin(), {"/bin/sh", "-c", "exec \"$@\" " + redirections, "sh"});
  return argv;
}

void makeFifo(const fs::path& path) {
  fs::remove(path);
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << path;
}

class HostileUse : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!haveDisplay()) GTEST_SKIP() << "needs an X display (scripts/test starts Xvfb)";
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    dir_ = fs::path(CORVANE_BUILD_DIR) / "reliability" / "hostile" / name;
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    logPath_ = dir_ / "frames.log";
  }

  // The tracker, unpaced unless told, sending to the receiver, with the frame log. The log library is
  // preloaded into the tracker alone, not into the shell or env that start it: in the sanitizer build
  // it needs the sanitizer's runtime, which only the tracker has.
  std::vector<std::string> trackerCommand(const std::string& fps = "0") const {
    std::vector<std::string> argv = trackerArgv({"127.0.0.1", std::to_string(receiver_.port()), fps});
    argv.insert(argv.begin(), {"/usr/bin/env", std::string("LD_PRELOAD=") + CORVANE_FRAME_LOG_LIBRARY});
    return argv;
  }
  std::map<std::string, std::string> trackerEnv(std::map<std::string, std::string> env) const {
    env["CORVANE_FRAME_LOG"] = logPath_.string();
    return trackerEnvironment(env);
  }

  void start(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env) {
    tracker_->start(argv, trackerEnv(env));
    auto window = findWindow("Corvane Tracker", kStartTimeout);
    ASSERT_TRUE(window) << "no tracker window: " << tracker_->standardOutput() << tracker_->standardError();
    window_ = *window;
  }

  // ESC ends the tracker with status 0.
  void quit() {
    pressKey(window_, "Escape");
    const auto status = tracker_->wait(kEndTimeout);
    ASSERT_TRUE(status) << "ESC did not end the tracker";
    EXPECT_EQ(*status, 0) << tracker_->standardError();
  }

  FrameLog log() const { return fs::exists(logPath_) ? readFrameLog(logPath_.string()) : FrameLog{}; }

  // Reads the log until done holds; false at the timeout or when the tracker ended.
  template <typename Done>
  bool waitForLog(Done done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline && tracker_->running()) {
      if (done(log())) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

  bool waitForFrame(uint32_t id, std::chrono::milliseconds timeout = kStartTimeout) {
    return waitForLog([id](const FrameLog& l) { return !l.frames.empty() && l.frames.back().id >= id; }, timeout);
  }

  // Writes the first frames of a built-in scene as a recording (depth only) at path.
  static void writeRecording(const fs::path& path, const std::string& sceneName, uint32_t frames) {
    auto scene = scene::loadBuiltinScene(sceneName);
    ASSERT_TRUE(scene) << scene.error();
    auto writer = scene::RecordingWriter::create(path.string(), false);
    ASSERT_TRUE(writer) << writer.error();
    scene::SceneRenderer renderer(*scene);
    std::vector<uint16_t> depth(scene::kFramePixels), labels(scene::kFramePixels);
    for (uint32_t i = 0; i < frames; ++i) {
      renderer.render(i, depth.data(), labels.data());
      ASSERT_FALSE(writer->writeFrame(depth.data(), nullptr));
    }
  }

  fs::path dir_;
  fs::path logPath_;
  UdpReceiver receiver_;
  std::unique_ptr<ChildProcess> tracker_ = std::make_unique<ChildProcess>();
  std::string window_;
};

TEST_F(HostileUse, RelativeRecordingPathsMeanWhereTheUserStartedTheTrackerAndTheTools) {
  const std::map<std::string, std::string> registry = {{"OPEN_NI_INSTALL_PATH", CORVANE_OPENNI_ROOT}};
  auto withSource = [&registry](const std::string& source) {
    auto env = registry;
    env["CORVANE_SENSOR_SOURCE"] = source;
    return env;
  };
  // Recorded from the virtual sensor, then recorded again from that recording, both by relative name.
  RunResult r = runToEnd(inDirectory(dir_, {kRecordTool, "--frames", "5", "relrec"}), withSource("demo"), 60s);
  ASSERT_EQ(r.status, 0) << r.err;
  r = runToEnd(inDirectory(dir_, {kRecordTool, "--frames", "3", "copy"}), withSource("./relrec"), 60s);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(scene::RecordingReader::open((dir_ / "copy").string())) << "the copy is not a recording";
  // Rendered with its truth and scored, by relative names.
  r = runToEnd(inDirectory(dir_, {kRenderTool, "--frames", "3", "one-walker", "truth"}), registry, 60s);
  ASSERT_EQ(r.status, 0) << r.err;
  r = runToEnd(inDirectory(dir_, {kScoreTool, "--report-only", "--quality-only", "truth"}), registry, 120s);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("truth"), std::string::npos) << r.out;

  // The tracker plays it from the same directory by each way of naming it; the looped one goes on
  // past the recording's five frames.
  for (const auto& [source, lastId] : std::vector<std::pair<std::string, uint32_t>>{
           {"relrec", 5}, {"./relrec", 5}, {"loop:relrec", 12}}) {
    SCOPED_TRACE(source);
    fs::remove(logPath_);
    ASSERT_NO_FATAL_FAILURE(start(inDirectory(dir_, trackerCommand()), {{"CORVANE_SENSOR_SOURCE", source}}));
    EXPECT_TRUE(waitForFrame(lastId)) << tracker_->standardOutput() << tracker_->standardError();
    ASSERT_NO_FATAL_FAILURE(quit());
    EXPECT_EQ(tracker_->standardError(), "");
    tracker_ = std::make_unique<ChildProcess>();
  }
}

struct ClosedDescriptors {
  const char* name;
  const char* redirections;
  const char* source;
  bool sends;  // the run tracks people (else the sensor is refused at set-up and nothing is sent)
};

void PrintTo(const ClosedDescriptors& c, std::ostream* out) { *out << c.name; }

class StartedWithClosedDescriptors : public HostileUse, public ::testing::WithParamInterface<ClosedDescriptors> {};

TEST_P(StartedWithClosedDescriptors, TheReceiverGetsOscAndNothingElse) {
  const ClosedDescriptors& c = GetParam();
  std::vector<std::vector<uint8_t>> datagrams;
  if (c.sends) {
    ASSERT_NO_FATAL_FAILURE(start(withRedirections(c.redirections, trackerCommand()),
                                  {{"CORVANE_SENSOR_SOURCE", c.source}}));
    // People walk into the demo scene in its second second; a few seconds of their tracks.
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    std::size_t tracks = 0;
    while (tracks < 30 && std::chrono::steady_clock::now() < deadline) {
      auto d = receiver_.receive(100ms);
      if (!d) continue;
      datagrams.push_back(*d);
      try {
        tracks += decodeOscDatagram(*d).address == "/track";
      } catch (const std::runtime_error&) {
        break;  // judged below
      }
    }
    ASSERT_NO_FATAL_FAILURE(quit());
  } else {
    const RunResult r = runToEnd(withRedirections(c.redirections, trackerCommand()),
                                 trackerEnv({{"CORVANE_SENSOR_SOURCE", c.source}}), 60s);
    ASSERT_EQ(r.status, 1) << r.out << r.err;
    datagrams = receiver_.receiveUntilQuiet(500ms);
  }
  std::size_t tracks = 0;
  for (const auto& d : datagrams) {
    OscMessageSeen m;
    ASSERT_NO_THROW(m = decodeOscDatagram(d)) << "not OSC: \"" << std::string(d.begin(), d.end()) << "\"";
    tracks += m.address == "/track";
  }
  if (c.sends) {
    EXPECT_GE(tracks, 30u) << "too little sent to tell";
  } else {
    EXPECT_EQ(datagrams.size(), 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Hostile, StartedWithClosedDescriptors,
    ::testing::Values(ClosedDescriptors{"StandardOutput", ">&-", "demo", true},
                      ClosedDescriptors{"AllThree", "<&- >&- 2>&-", "demo", true},
                      // The refused source is reported on standard error after the socket exists.
                      ClosedDescriptors{"StandardError", "2>&-", "no-such-source", false},
                      ClosedDescriptors{"StandardInputAndError", "<&- 2>&-", "no-such-source", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HostileUse, APipeSwappedInDuringLoopedPlaybackEndsTheFramesAndEscStillEndsTheTracker) {
  const fs::path recording = dir_ / "rec";
  ASSERT_NO_FATAL_FAILURE(writeRecording(recording, "one-walker", 6));
  ASSERT_NO_FATAL_FAILURE(start(trackerCommand(), {{"CORVANE_SENSOR_SOURCE", "loop:" + recording.string()}}));
  ASSERT_TRUE(waitForFrame(8)) << "the loop did not come round";
  const fs::path pipe = recording / "depth" / "000003.pgm";
  ASSERT_NO_FATAL_FAILURE(makeFifo(pipe));
  const std::string line = "Corvane virtual sensor: " + pipe.string() + ": not a regular file (a named pipe); no more frames\n";
  const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
  while (tracker_->standardError() != line && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_EQ(tracker_->standardError(), line);
  quit();
}

TEST_F(HostileUse, APipeOrDeviceForAFileIsRefusedByTheToolsWithOneLine) {
  const std::map<std::string, std::string> registry = {{"OPEN_NI_INSTALL_PATH", CORVANE_OPENNI_ROOT}};
  RunResult r = runToEnd({kRenderTool, "--frames", "3", "one-walker", (dir_ / "truth").string()}, registry, 60s);
  ASSERT_EQ(r.status, 0) << r.err;
  const fs::path labelPipe = dir_ / "truth" / "labels" / "000001.pgm";
  ASSERT_NO_FATAL_FAILURE(makeFifo(labelPipe));
  const fs::path scenePipe = dir_ / "scene.json";
  ASSERT_NO_FATAL_FAILURE(makeFifo(scenePipe));
  const fs::path depthPipe = dir_ / "truth" / "depth" / "000002.pgm";
  ASSERT_NO_FATAL_FAILURE(makeFifo(depthPipe));

  const struct {
    std::vector<std::string> argv;
    std::map<std::string, std::string> env;
    int status;
    std::string line;
  } cases[] = {
      {{kScoreTool, (dir_ / "truth").string()}, registry, 2,
       "corvane-score-people: " + depthPipe.string() + ": not a regular file (a named pipe)"},
      {{kRenderTool, scenePipe.string(), (dir_ / "out").string()}, registry, 1,
       "corvane-render-scene: " + scenePipe.string() + ": not a regular file (a named pipe)"},
      {{kRecordTool, "--frames", "2", (dir_ / "copy").string()},
       {{"OPEN_NI_INSTALL_PATH", CORVANE_OPENNI_ROOT}, {"CORVANE_SENSOR_SOURCE", (dir_ / "truth").string()}}, 1,
       "Corvane virtual sensor: CORVANE_SENSOR_SOURCE=\"" + (dir_ / "truth").string() + "\": " + depthPipe.string() +
           ": not a regular file (a named pipe)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argv[0]);
    r = runToEnd(c.argv, c.env, 60s);
    ASSERT_TRUE(r.status) << "did not end";
    EXPECT_EQ(*r.status, c.status) << r.err;
    const std::vector<std::string> lines = linesOf(r.err);
    ASSERT_GE(lines.size(), 1u);
    EXPECT_EQ(lines[0], c.line);
  }
  // With only the label frame a pipe, it is the one named.
  ASSERT_NO_FATAL_FAILURE(writeRecording(dir_ / "depth-only", "one-walker", 3));
  fs::remove(depthPipe);
  fs::copy_file(dir_ / "depth-only" / "depth" / "000002.pgm", depthPipe);
  r = runToEnd({kScoreTool, (dir_ / "truth").string()}, registry, 60s);
  ASSERT_TRUE(r.status);
  EXPECT_EQ(*r.status, 2);
  EXPECT_EQ(linesOf(r.err), std::vector<std::string>{"corvane-score-people: " + labelPipe.string() +
                                                     ": not a regular file (a named pipe)"});
}

TEST_F(HostileUse, AfterAStopTheSensorGivesTheNewestFrameAndCountsTheOnesThatWentBy) {
  ASSERT_NO_FATAL_FAILURE(start(trackerCommand(), {{"CORVANE_SENSOR_SOURCE", "demo"}}));
  ASSERT_TRUE(waitForFrame(30));
  ASSERT_EQ(::kill(tracker_->pid(), SIGSTOP), 0);
  const long long stoppedNs = monotonicNowNs();
  std::this_thread::sleep_for(3s);
  const long long continuedNs = monotonicNowNs();
  ASSERT_EQ(::kill(tracker_->pid(), SIGCONT), 0);
  // Frames until more than a second after the stop.
  ASSERT_TRUE(waitForLog(
      [continuedNs](const FrameLog& l) {
        return !l.frames.empty() && l.frames.back().takenNs > continuedNs + 1500000000LL;
      },
      kStartTimeout));
  ASSERT_NO_FATAL_FAILURE(quit());

  const FrameLog run = log();
  const auto firstAfter = std::find_if(run.frames.begin(), run.frames.end(),
                                       [continuedNs](const LoggedFrame& f) { return f.takenNs > continuedNs; });
  ASSERT_NE(firstAfter, run.frames.begin());
  ASSERT_NE(firstAfter, run.frames.end());
  // A slow tracker (a sanitized build) may take first the frame the sensor published just before
  // the stop; then the jump comes with the frame after it.
  auto jump = firstAfter;
  if (jump->id - (jump - 1)->id <= 1 && jump + 1 != run.frames.end()) ++jump;
  // Frames at 30 a second went by while the process stood still; allow a second's worth less for
  // the time around the stop.
  const double stoppedSeconds = static_cast<double>(continuedNs - stoppedNs) / 1e9;
  const uint32_t wentBy = jump->id - (jump - 1)->id;
  EXPECT_GE(wentBy, static_cast<uint32_t>((stoppedSeconds - 1.0) * 30)) << "the sensor replayed old frames";
  for (auto f = firstAfter; f != run.frames.end(); ++f) {
    EXPECT_EQ(f->timestampUs, static_cast<uint64_t>(f->id) * 1000000 / 30) << "frame " << f->id;
  }
  // From there on, no faster than the sensor's rate: the frames taken in the first second after the
  // stop span at most two seconds' worth of ids.
  const auto secondAfter = std::find_if(jump, run.frames.end(), [continuedNs](const LoggedFrame& f) {
    return f.takenNs > continuedNs + 1000000000LL;
  });
  ASSERT_NE(secondAfter, run.frames.end());
  EXPECT_LE((secondAfter - 1)->id - jump->id, 60u) << "a burst of frames after the stop";
}

TEST_F(HostileUse, EveryPressOfFTogglesFullScreenEvenWithinOneFrame) {
  // One frame a second, so that keys typed together arrive within one frame.
  ASSERT_NO_FATAL_FAILURE(start(trackerCommand("1"), {{"CORVANE_SENSOR_SOURCE", "empty-room"}}));
  const auto typeTogether = [this](const std::string& keys) {
    const std::string command = "xdotool mousemove --window " + window_ + " 100 100 key --delay 0 " + keys;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  };
  // A switch shows at the next redraw, a second or so away at this rate.
  const auto sizeAfterFrames = [this] {
    std::this_thread::sleep_for(5s);
    return windowSize(window_);
  };
  ASSERT_NO_FATAL_FAILURE(typeTogether("F F"));
  auto size = sizeAfterFrames();
  ASSERT_TRUE(size);
  EXPECT_EQ(size->width, 640) << "two presses switched only once";
  ASSERT_NO_FATAL_FAILURE(typeTogether("F"));
  size = sizeAfterFrames();
  ASSERT_TRUE(size);
  EXPECT_GT(size->width, 640) << "one press did not switch";
  ASSERT_NO_FATAL_FAILURE(typeTogether("F F F"));
  size = sizeAfterFrames();
  ASSERT_TRUE(size);
  EXPECT_EQ(size->width, 640) << "three presses did not switch back";
  EXPECT_EQ(size->height, 480);
  quit();
}

}  // namespace
}  // namespace corvane::test
