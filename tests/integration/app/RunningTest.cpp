// The running tracker as an operator and a receiver meet it: the real executable on the virtual
// sensor's scenes through the real OpenNI, keys typed into its window on the test's X server, and
// every datagram it sends caught by a UDP socket of the test and decoded.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "BuiltinScenes.h"
#include "OscDecode.h"
#include "Recording.h"
#include "SceneRenderer.h"
#include "TrackerProcess.h"
#include "UdpReceiver.h"
#include "XDisplay.h"

namespace corvane::test {
namespace {

using namespace std::chrono_literals;

class RunningTracker : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!haveDisplay()) GTEST_SKIP() << "needs an X display (scripts/test starts Xvfb)";
  }

  // Starts the tracker sending to the test's receiver, and waits for its window.
  void start(const std::map<std::string, std::string>& env, const std::string& fps = "30") {
    tracker_.start(trackerArgv({"127.0.0.1", std::to_string(receiver_.port()), fps}), trackerEnvironment(env));
    ASSERT_TRUE(tracker_.waitForOutput("Ready to start generating.\n", 20s)) << tracker_.standardOutput()
                                                                             << tracker_.standardError();
    auto window = findWindow("Corvane Tracker", 10s);
    ASSERT_TRUE(window) << "no tracker window";
    window_ = *window;
  }

  // Presses ESC and expects the tracker to end with status 0.
  void quit() {
    pressKey(window_, "Escape");
    const auto status = tracker_.wait(10s);
    ASSERT_TRUE(status) << "ESC did not end the tracker";
    EXPECT_EQ(*status, 0) << tracker_.standardError();
  }

  std::vector<OscMessageSeen> drain(std::chrono::milliseconds quiet = 300ms) {
    std::vector<OscMessageSeen> messages;
    for (const auto& datagram : receiver_.receiveUntilQuiet(quiet)) messages.push_back(decodeOscDatagram(datagram));
    return messages;
  }

  // The line that 'f' prints next.
  std::string floorLine() {
    const std::size_t before = countOf(tracker_.standardOutput(), "floor plane: ");
    pressKey(window_, "f");
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (countOf(tracker_.standardOutput(), "floor plane: ") == before) {
      if (std::chrono::steady_clock::now() > deadline) return "";
      std::this_thread::sleep_for(20ms);
    }
    const std::string out = tracker_.standardOutput();
    const std::size_t at = out.rfind("floor plane: ");
    return out.substr(at, out.find('\n', at) - at);
  }

  static std::size_t countOf(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }

  UdpReceiver receiver_;
  ChildProcess tracker_;
  std::string window_;
};

struct FloorLine {
  float px, py, pz, nx, ny, nz;
};

bool parseFloorLine(const std::string& line, FloorLine& f) {
  return std::sscanf(line.c_str(), "floor plane: (%f,%f,%f), <%f,%f,%f>", &f.px, &f.py, &f.pz, &f.nx, &f.ny,
                     &f.nz) == 6;
}

// A short recording of a scene with one walker, rendered once for these tests.
std::string shortRecording() {
  static const std::string directory = [] {
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(CORVANE_BUILD_DIR) / "test-recordings" / "one-walker-8s";
    fs::remove_all(dir);
    fs::create_directories(dir.parent_path());
    auto scene = scene::loadBuiltinScene("one-walker");
    if (!scene.ok()) throw std::runtime_error(scene.error());
    auto writer = scene::RecordingWriter::create(dir.string(), false);
    if (!writer.ok()) throw std::runtime_error(writer.error());
    scene::SceneRenderer renderer(scene.value());
    std::vector<uint16_t> depth(scene::kFramePixels), labels(scene::kFramePixels);
    for (uint32_t frame = 0; frame < 240; ++frame) {
      renderer.render(frame, depth.data(), labels.data());
      if (auto failed = writer.value().writeFrame(depth.data(), nullptr)) throw std::runtime_error(*failed);
    }
    return dir.string();
  }();
  return directory;
}

TEST_F(RunningTracker, OnARecordingFindsTheFloorSendsAWellFormedStreamAndQuitsOnEscape) {
  start({{"CORVANE_SENSOR_SOURCE", shortRecording()}});
  // Before any frame with a floor the line shows the starting value.
  std::this_thread::sleep_for(3s);
  FloorLine floor{};
  const std::string line = floorLine();
  ASSERT_TRUE(parseFloorLine(line, floor)) << line;
  EXPECT_GT(floor.ny, 0.7f) << line;  // a floor below the sensor faces up
  EXPECT_LT(floor.py, -1000.0f) << line;

  const std::vector<OscMessageSeen> messages = drain();
  ASSERT_FALSE(messages.empty()) << "no people reported on the demo scene";
  for (const OscMessageSeen& m : messages) {
    ASSERT_GE(m.args.size(), 1u);
    const int slot = m.intArg(0);
    EXPECT_TRUE(slot >= 1 && slot <= 16) << describe(m);
    if (m.address == "/track") {
      EXPECT_EQ(m.typeTags, "iffiiiii") << describe(m);
    } else {
      EXPECT_TRUE(m.address == "/birth" || m.address == "/randinit" || m.address == "/start" ||
                  m.address == "/death")
          << describe(m);
      EXPECT_EQ(m.typeTags, "i") << describe(m);
    }
  }

  quit();
  EXPECT_TRUE(drain(500ms).size() <= 64u) << "only what was in flight before ESC may still arrive";
  EXPECT_FALSE(receiver_.receive(500ms)) << "the tracker sent after it ended";
  EXPECT_EQ(tracker_.standardError(), "");
}

// Shares of the window's pixels: plain greys (the preview images) and exact label greys 8 x L.
struct PixelShares {
  double grey = 0;
  double labelGrey = 0;
  double timestampRed = 0;  // in the bottom-left band where the timestamp goes
};

PixelShares sharesOf(const RgbImage& image) {
  PixelShares shares;
  std::size_t grey = 0, labelGrey = 0, red = 0;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const RgbImage::Pixel p = image.at(x, y);
      if (p.r == p.g && p.g == p.b && p.r > 0 && p.r < 255) {
        ++grey;
        if (p.r % 8 == 0 && p.r <= 128) ++labelGrey;
      }
      if (p == RgbImage::Pixel{180, 0, 0} && y > image.height * 9 / 10 && x < image.width / 3) ++red;
    }
  }
  const double all = static_cast<double>(image.width) * image.height;
  shares.grey = grey / all;
  shares.labelGrey = labelGrey / all;
  shares.timestampRed = red / all;
  return shares;
}

TEST_F(RunningTracker, KeysCycleThePreviewToggleFullScreenAndTheTimestamp) {
  start({{"CORVANE_SENSOR_SOURCE", "demo"}});
  std::this_thread::sleep_for(3s);
  auto settle = [] { std::this_thread::sleep_for(400ms); };

  // The depth preview at start: the room in many greys.
  EXPECT_GT(sharesOf(captureWindow(window_)).grey, 0.5);
  // 'd' from the start turns the preview off: white with the overlays only.
  pressKey(window_, "d");
  settle();
  EXPECT_LT(sharesOf(captureWindow(window_)).grey, 0.01);
  // Then the user-label preview: white background, people in 8 x their label.
  pressKey(window_, "d");
  settle();
  const PixelShares labels = sharesOf(captureWindow(window_));
  EXPECT_GT(labels.labelGrey, 0.005) << "no person shown in the user-label preview";
  EXPECT_NEAR(labels.grey, labels.labelGrey, 1e-9) << "only label greys in the user-label preview";
  // And the depth preview again.
  pressKey(window_, "d");
  settle();
  EXPECT_GT(sharesOf(captureWindow(window_)).grey, 0.5);

  // Only 'F' switches to full screen, and 'F' again comes back to the window.
  for (const char* key : {"D", "T", "f"}) {
    pressKey(window_, key);
    settle();
    const auto size = windowSize(window_);
    ASSERT_TRUE(size);
    EXPECT_EQ(size->width, 640) << key;
    EXPECT_EQ(size->height, 480) << key;
  }
  pressKey(window_, "F");
  settle();
  auto size = windowSize(window_);
  ASSERT_TRUE(size);
  EXPECT_GT(size->width, 640);
  EXPECT_GT(size->height, 480);
  const RgbImage full = captureWindow(window_);
  EXPECT_EQ(full.width, size->width);
  EXPECT_GT(sharesOf(full).grey, 0.5) << "the preview fills the whole screen";
  pressKey(window_, "F");
  settle();
  size = windowSize(window_);
  ASSERT_TRUE(size);
  EXPECT_EQ(size->width, 640);
  EXPECT_EQ(size->height, 480);

  // 't' shows the timestamp in its dark red, and hides it again.
  EXPECT_EQ(sharesOf(captureWindow(window_)).timestampRed, 0.0);
  pressKey(window_, "t");
  settle();
  EXPECT_GT(sharesOf(captureWindow(window_)).timestampRed, 0.0);
  pressKey(window_, "t");
  settle();
  EXPECT_EQ(sharesOf(captureWindow(window_)).timestampRed, 0.0);
  quit();
}

TEST_F(RunningTracker, TheFloorLineShowsTheStartingValueWhileNoFloorIsKnown) {
  start({{"CORVANE_SENSOR_SOURCE", "demo"}, {"CORVANE_SENSOR_FAULT", "no-floor:1-100000"}});
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(floorLine(), "floor plane: (0.000000,0.000000,0.000000), <0.000000,0.000000,0.000000>");
  quit();
}

TEST_F(RunningTracker, ASensorThatStopsDeliveringWarnsEveryWaitAndStillAnswersKeys) {
  start({{"CORVANE_SENSOR_SOURCE", "demo"}, {"CORVANE_SENSOR_FAULT", "wait-from:10"}}, "0");
  // Each wait gives up after OpenNI's two seconds.
  const auto deadline = std::chrono::steady_clock::now() + 15s;
  while (countOf(tracker_.standardOutput(), "WARNING: ") < 2 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(100ms);
  }
  const std::vector<std::string> lines = linesOf(tracker_.standardOutput());
  std::size_t warnings = 0;
  for (const std::string& l : lines) {
    if (l.rfind("WARNING: ", 0) != 0) continue;
    ++warnings;
    EXPECT_EQ(l.rfind("WARNING: update - ", 0), 0u) << l;
    EXPECT_GT(l.size(), std::string("WARNING: update - ").size()) << "no status text";
  }
  EXPECT_GE(warnings, 2u) << tracker_.standardOutput();
  drain();
  EXPECT_FALSE(receiver_.receive(1s)) << "nothing is sent while no frame comes";
  EXPECT_NE(floorLine(), "");
  quit();
}

TEST_F(RunningTracker, AMaximumDepthOfZeroIsAcceptedAndRunsOn) {
  start({{"CORVANE_SENSOR_SOURCE", "demo"}, {"CORVANE_SENSOR_FAULT", "max-depth-zero"}});
  EXPECT_NE(tracker_.standardOutput().find("Depth generator max depth=0.\n"), std::string::npos);
  std::this_thread::sleep_for(2s);
  EXPECT_TRUE(tracker_.running());
  quit();
}

TEST_F(RunningTracker, WithoutLabelsNothingIsSent) {
  start({{"CORVANE_SENSOR_SOURCE", "demo"}, {"CORVANE_SENSOR_FAULT", "no-labels"}});
  EXPECT_FALSE(receiver_.receive(3s));
  quit();
}

TEST_F(RunningTracker, WithoutAFloorPeopleAreBornButNotTracked) {
  start({{"CORVANE_SENSOR_SOURCE", "demo"}, {"CORVANE_SENSOR_FAULT", "no-floor:1-100000"}});
  std::this_thread::sleep_for(4s);
  const std::vector<OscMessageSeen> messages = drain();
  ASSERT_FALSE(messages.empty());
  for (const OscMessageSeen& m : messages) EXPECT_NE(m.address, "/track") << describe(m);
  quit();
}

}  // namespace
}  // namespace corvane::test
