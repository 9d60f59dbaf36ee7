// The whole tracker against a scene whose people are known: the virtual sensor renders a built-in
// scene, the people module labels it, the tracker sends its stream to a UDP socket of the test, and
// every datagram is decoded and compared with the scene's ground truth, frame by frame (a preloaded
// log ties each datagram to the depth frame whose update sent it).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <set>

#include "BuiltinScenes.h"
#include "FrameLog.h"
#include "OscDecode.h"
#include "SceneRenderer.h"
#include "TrackerProcess.h"
#include "UdpReceiver.h"
#include "XDisplay.h"

namespace corvane::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The tracker reports the centre of a person's visible surface, which lies in front of the body's
// axis by up to half a body's depth (about 150 mm), moved onto the floor the module found; the truth is
// the floor point under the axis. 300 mm covers both with room for the module's floor error.
constexpr double kFloorToleranceMm = 300.0;

// A person counts as in view, for the birth and death checks, once this many of their pixels show:
// fewer than that is a hand or a shoulder at the edge of the view, which the module may or may not
// report yet.
constexpr uint32_t kInViewPixels = 3000;

struct Episode {
  int slot;
  uint32_t bornInFrame;
  uint32_t diedInFrame;  // 0 while still alive at the end of the run
  std::vector<std::pair<uint32_t, OscMessageSeen>> tracks;
};

class EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!haveDisplay()) GTEST_SKIP() << "needs an X display (scripts/test starts Xvfb)";
  }
};

TEST_F(EndToEnd, EveryPersonIsBornTrackedWhereTheyAreAndDiesOnce) {
  const std::string sceneName = "one-walker";
  const auto scene = scene::loadBuiltinScene(sceneName);
  ASSERT_TRUE(scene.ok()) << scene.error();
  ASSERT_FALSE(scene.value().loop);

  const fs::path logPath = fs::path(CORVANE_BUILD_DIR) / "end-to-end-frame-log.txt";
  fs::remove(logPath);
  UdpReceiver receiver;
  ChildProcess tracker;
  tracker.start(trackerArgv({"127.0.0.1", std::to_string(receiver.port()), "0"}),
                trackerEnvironment({{"CORVANE_SENSOR_SOURCE", sceneName},
                                    {"LD_PRELOAD", CORVANE_FRAME_LOG_LIBRARY},
                                    {"CORVANE_FRAME_LOG", logPath.string()}}));
  const auto window = findWindow("Corvane Tracker", 20s);
  ASSERT_TRUE(window) << tracker.standardOutput() << tracker.standardError();

  // A scene that does not loop ends like an unplugged sensor: the first warning marks its end.
  std::vector<std::vector<uint8_t>> received;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(scene.value().lengthFrames / 30 + 20);
  while (tracker.standardOutput().find("WARNING: update - ") == std::string::npos) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the scene never ended";
    if (auto d = receiver.receive(100ms)) received.push_back(std::move(*d));
  }
  for (auto& d : receiver.receiveUntilQuiet(300ms)) received.push_back(std::move(d));

  pressKey(*window, "Escape");
  const auto status = tracker.wait(10s);
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, 0);
  EXPECT_FALSE(receiver.receive(500ms)) << "sent after ESC";

  // Everything sent arrived, in order, byte for byte.
  const FrameLog log = readFrameLog(logPath.string());
  ASSERT_EQ(received.size(), log.sends.size());
  for (std::size_t i = 0; i < received.size(); ++i) ASSERT_EQ(received[i], log.sends[i].bytes) << "datagram " << i;
  ASSERT_GT(log.frames.size(), scene.value().lengthFrames * 9 / 10) << "the tracker missed many frames";

  // Replay the stream into episodes, checking the order of each birth triple and that a slot is born
  // only when free and dies only when alive.
  std::map<int, Episode> alive;
  std::vector<Episode> episodes;
  for (const LoggedFrame& frame : log.frames) {
    for (std::size_t i = frame.firstSend; i < frame.endSend; ++i) {
      const OscMessageSeen& m = log.sends[i].message;
      const int slot = m.intArg(0);
      if (m.address == "/birth") {
        ASSERT_EQ(alive.count(slot), 0u) << "born twice: " << describe(m);
        ASSERT_LE(i + 2, frame.endSend);
        EXPECT_EQ(log.sends[i + 1].message.address, "/randinit");
        EXPECT_EQ(log.sends[i + 2].message.address, "/start");
        alive[slot] = Episode{slot, frame.id, 0, {}};
        i += 2;
      } else if (m.address == "/track") {
        ASSERT_EQ(alive.count(slot), 1u) << "tracked before birth: " << describe(m);
        alive[slot].tracks.emplace_back(frame.id, m);
      } else if (m.address == "/death") {
        ASSERT_EQ(alive.count(slot), 1u) << "died while free: " << describe(m);
        alive[slot].diedInFrame = frame.id;
        episodes.push_back(alive[slot]);
        alive.erase(slot);
      } else {
        ADD_FAILURE() << "unexpected message " << describe(m);
      }
    }
  }
  for (auto& [slot, e] : alive) episodes.push_back(e);

  // Frame id N shows scene frame N - 1.
  const scene::Plane floor = scene::trueFloorPlane(scene.value());
  const double footX = floor.point.x;
  const double footZ = floor.point.z;
  std::size_t tracksChecked = 0;
  for (const Episode& e : episodes) {
    for (const auto& [frameId, m] : e.tracks) {
      const scene::FrameTruth truth = scene::groundTruth(scene.value(), frameId - 1);
      double nearest = 1e9;
      for (const scene::PersonTruth& p : truth.people) {
        nearest = std::min(nearest, std::hypot(m.floatArg(1) - (p.floorPositionMm.x - footX),
                                               m.floatArg(2) - (p.floorPositionMm.z - footZ)));
      }
      EXPECT_LT(nearest, kFloorToleranceMm) << "frame " << frameId << ": " << describe(m);
      ++tracksChecked;
    }
  }
  EXPECT_GT(tracksChecked, log.frames.size() / 3);

  // Each entry into the view is one episode: a birth when the person comes in, a track in every frame
  // while present (the floor is known), one death after leaving.
  std::vector<std::pair<uint32_t, uint32_t>> inView;  // frame ids, first and last, fully in view
  bool seen = false;
  for (const LoggedFrame& frame : log.frames) {
    const scene::FrameTruth truth = scene::groundTruth(scene.value(), frame.id - 1);
    const bool now = !truth.people.empty() && truth.people.front().pixelCount >= kInViewPixels;
    if (now && !seen) inView.push_back({frame.id, frame.id});
    if (now) inView.back().second = frame.id;
    seen = now;
  }
  ASSERT_FALSE(inView.empty());
  ASSERT_EQ(episodes.size(), inView.size()) << "births do not match the person's entries into the view";
  for (std::size_t k = 0; k < episodes.size(); ++k) {
    const Episode& e = episodes[k];
    EXPECT_LE(e.bornInFrame, inView[k].first + 3) << "entry " << k << " labelled late";
    if (e.diedInFrame != 0) {
      EXPECT_GT(e.diedInFrame, inView[k].second) << "entry " << k << " died while in view";
    }
    // While in view, a track in every frame the tracker took.
    std::set<uint32_t> tracked;
    for (const auto& t : e.tracks) tracked.insert(t.first);
    for (const LoggedFrame& frame : log.frames) {
      if (frame.id < std::max(e.bornInFrame, inView[k].first) || frame.id > inView[k].second) continue;
      EXPECT_EQ(tracked.count(frame.id), 1u) << "entry " << k << ": no track in frame " << frame.id;
    }
  }
}

}  // namespace
}  // namespace corvane::test
