// OpenNI recordings (.oni) as users of other OpenNI programs keep them: recorded by OpenNI's own
// recorder (through corvane-record-depth), converted losslessly to a recording of ours, played by the
// tracker, and refused with one line when damaged.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "BuiltinScenes.h"
#include "ChildProcess.h"
#include "OniFixture.h"
#include "OscDecode.h"
#include "Recording.h"
#include "SceneRenderer.h"
#include "TrackerProcess.h"
#include "UdpReceiver.h"
#include "XDisplay.h"

namespace corvane::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Runs the converter to its end, within 60 seconds. The output path is passed on without being
// created, because tests check whether the tool leaves anything there.
RunResult convertTool(const std::string& input, const std::string& output) {
  return runToEnd({CONVERT_ONI_EXE, input, output}, {{"OPEN_NI_INSTALL_PATH", CORVANE_OPENNI_ROOT}}, 60s);
}

// Depends on k alone, so a test can rebuild any source frame instead of storing it. In frame 0,
// pixel 0 is a hole, pixel 1 is 507 and pixel 2 is 514; in frame 1, pixel 1 is 500 + 7 + 131 =
// 638. Depths other than holes stay within 500 to 9499, which fits 16 bits.
std::vector<uint16_t> patternFrame(int k) {
  std::vector<uint16_t> frame(scene::kFramePixels);
  for (std::size_t i = 0; i < frame.size(); ++i) {
    // Every depth the codec must keep, with holes and steps from pixel to pixel.
    frame[i] = (i + k) % 17 == 0 ? 0 : static_cast<uint16_t>(500 + (i * 7 + k * 131) % 9000);
  }
  return frame;
}

TEST(OniFiles, RecordedByOpenNisRecorderAndConvertedBackLosslessly) {
  const fs::path dir = scratchDir();
  // More frames than the 12 recorded below, so the recorder may skip some and still find enough.
  // With k below 40 the shift k * 131 stays under 9000, so no two source frames are equal and a
  // match is unambiguous.
  const int sourceFrames = 40;
  {
    // The enclosing block destroys the writer before the recorder is started on the directory it
    // wrote.
    auto writer = scene::RecordingWriter::create((dir / "source").string(), false);
    ASSERT_TRUE(writer) << writer.error();
    for (int k = 0; k < sourceFrames; ++k) ASSERT_FALSE(writer->writeFrame(patternFrame(k).data(), nullptr));
  }
  const std::string oni = (dir / "take.oni").string();
  const RunResult rec = recordOni((dir / "source").string(), oni, 12);
  ASSERT_EQ(rec.status, 0) << rec.err;
  EXPECT_NE(rec.out.find("Recorded 12 frames to " + oni), std::string::npos) << rec.out;

  const RunResult conv = convertTool(oni, (dir / "converted").string());
  ASSERT_EQ(conv.status, 0) << conv.err;
  EXPECT_EQ(conv.err, "");
  auto reader = scene::RecordingReader::open((dir / "converted").string());
  ASSERT_TRUE(reader) << reader.error();
  ASSERT_EQ(reader->frameCount(), 12u);
  // Each converted frame is, to the last pixel, a later source frame than the one before.
  int previous = -1;
  std::vector<uint16_t> frame(scene::kFramePixels);
  for (std::size_t f = 0; f < reader->frameCount(); ++f) {
    ASSERT_FALSE(reader->readDepth(f, frame.data()));
    int match = -1;
    // Starts just past the last match: after source frame 4 the search begins at 5. Gaps are
    // accepted, but a repeated or reordered frame finds nothing and leaves match at -1.
    for (int k = previous + 1; k < sourceFrames && match < 0; ++k) {
      if (frame == patternFrame(k)) match = k;
    }
    ASSERT_GE(match, 0) << "converted frame " << f << " is no later source frame, exactly";
    previous = match;
  }

  // Neither tool overwrites what is there.
  EXPECT_EQ(recordOni((dir / "source").string(), oni, 2).status, 1);
  // The first conversion still fills this directory, which is what the tool has to notice.
  const RunResult again = convertTool(oni, (dir / "converted").string());
  EXPECT_EQ(again.status, 1);
  EXPECT_NE(again.err.find("not empty"), std::string::npos) << again.err;
}

TEST(OniFiles, DamagedOrWrongInputGetsOneLineAndLeavesNothing) {
  const fs::path dir = scratchDir();
  const std::string good = oneWalkerOni();
  std::ifstream in(good, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Makes sure that the cuts below, at half the size and at 2000 bytes, really remove data.
  ASSERT_GT(bytes.size(), 100000u);
  // The temporary stream is closed at the end of its statement, so the content is on file before
  // the path is returned.
  auto write = [&](const std::string& name, const std::string& content) {
    std::ofstream((dir / name).string(), std::ios::binary) << content;
    return (dir / name).string();
  };
  // Nothing opens the writing end of this pipe. A converter that simply opened it for reading
  // would block until the time limit instead of reporting an error.
  const std::string fifo = (dir / "fifo.oni").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  fs::create_directories(dir / "folder.oni");
  struct Case {
    std::string input;
    std::string says;
  };
  const std::vector<Case> cases = {
      {write("text.oni", "not a recording\n"), "not a readable OpenNI recording"},
      {write("empty.oni", ""), "not a readable OpenNI recording"},
      {write("half.oni", bytes.substr(0, bytes.size() / 2)), "not a readable OpenNI recording"},
      {write("header-only.oni", bytes.substr(0, 2000)), "not a readable OpenNI recording"},
      {fifo, "not a regular file"},
      {(dir / "folder.oni").string(), "not a regular file"},
      {(dir / "missing.oni").string(), "No such file or directory"},
  };
  for (const Case& c : cases) {
    // All cases share this one output path. That works because each must leave it absent; a
    // leftover would also disturb the cases after it.
    const std::string output = (dir / "out").string();
    const RunResult r = convertTool(c.input, output);
    EXPECT_EQ(r.status, 1) << c.input << ": " << r.err;
    // Searching backwards from position 0 can only match at the very start, so this is a prefix
    // test. The newline count below then limits the message to one line.
    EXPECT_EQ(r.err.rfind("corvane-convert-oni: " + c.input + ": " + c.says, 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_FALSE(fs::exists(output)) << c.input << " left " << output;
  }
}

// A skip in SetUp keeps the test body from running, so without a display no tracker is started.
class OniThroughTheTracker : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!haveDisplay()) GTEST_SKIP() << "needs an X display (scripts/test starts Xvfb)";
  }
};

// The walker's floor positions through the scene, every tenth of a second, as the tracker reports
// them: relative to the point below the sensor.
std::vector<std::pair<double, double>> walkersPath(const scene::Scene& scene) {
  const scene::Plane floor = scene::trueFloorPlane(scene);
  std::vector<std::pair<double, double>> path;
  for (uint32_t f = 0; f < scene.lengthFrames; f += 3) {
    // Positions of everyone in the frame go into one list without their frame number. Comparisons
    // with it therefore check where a track lies, not when it was there.
    for (const auto& p : scene::groundTruth(scene, f).people) {
      path.emplace_back(p.floorPositionMm.x - floor.point.x, p.floorPositionMm.z - floor.point.z);
    }
  }
  return path;
}

// Measures to the nearest sampled point, not to the line between samples: for points (0, 2000) and
// (100, 2000), the position (40, 2030) is 50 away. An empty path gives 1e9, which fails the
// caller's limit.
double distanceToPath(const std::vector<std::pair<double, double>>& path, double x, double z) {
  double best = 1e9;
  for (const auto& [px, pz] : path) best = std::min(best, std::hypot(x - px, z - pz));
  return best;
}

TEST_F(OniThroughTheTracker, AConvertedRecordingGivesBirthsAndTracksAsTheSceneItself) {
  const fs::path dir = scratchDir();
  const RunResult conv = convertTool(oneWalkerOni(), (dir / "walker").string());
  ASSERT_EQ(conv.status, 0) << conv.err;

  // Created before the tracker, whose command line needs the port, so the socket is already there
  // for the first message.
  UdpReceiver receiver;
  ChildProcess tracker;
  tracker.start(trackerArgv({"127.0.0.1", std::to_string(receiver.port()), "30"}),
                trackerEnvironment({{"CORVANE_SENSOR_SOURCE", (dir / "walker").string()}}));
  const auto window = findWindow("Corvane Tracker", 20s);
  ASSERT_TRUE(window) << tracker.standardOutput() << tracker.standardError();
  std::vector<OscMessageSeen> messages;
  const auto deadline = std::chrono::steady_clock::now() + 40s;
  // The tracker's warning is the sign that the recording has ended. Each receive waits at most 100
  // ms, so output and deadline are looked at again even when no messages come.
  while (tracker.standardOutput().find("WARNING: update - ") == std::string::npos) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the recording never ended";
    if (auto d = receiver.receive(100ms)) messages.push_back(decodeOscDatagram(*d));
  }
  // The walker is still in view when the recording ends, so the tracker goes on sending: stop here.
  pressKey(*window, "Escape");
  ASSERT_TRUE(tracker.wait(10s));

  // The truth comes from the built-in scene, not from the converted files, so depth spoiled on the
  // way through the .oni file can show up as distance from the path.
  const auto scene = scene::loadBuiltinScene("one-walker");
  ASSERT_TRUE(scene.ok());
  const auto path = walkersPath(scene.value());
  std::set<int> born;
  std::size_t tracks = 0;
  for (std::size_t i = 0; i < messages.size(); ++i) {
    const OscMessageSeen& m = messages[i];
    if (m.address == "/birth") {
      // A birth must be followed directly by its two companion messages. This stops the test
      // before the lines below index past the end.
      ASSERT_LT(i + 2, messages.size());
      EXPECT_EQ(messages[i + 1].address, "/randinit");
      EXPECT_EQ(messages[i + 2].address, "/start");
      born.insert(m.intArg(0));
    } else if (m.address == "/track") {
      // Messages are examined in order of arrival, so the id must have been added by an earlier
      // birth.
      EXPECT_EQ(born.count(m.intArg(0)), 1u) << "tracked before birth: " << describe(m);
      EXPECT_LT(distanceToPath(path, m.floatArg(1), m.floatArg(2)), 300.0) << describe(m);
      ++tracks;
    }
  }
  // Without these two lower bounds a run that sent no messages would pass, since the checks in the
  // loop would never execute.
  EXPECT_FALSE(born.empty()) << "nobody was born";
  EXPECT_GT(tracks, 60u) << "the walker was tracked in few frames";
}

}  // namespace
}  // namespace corvane::test
