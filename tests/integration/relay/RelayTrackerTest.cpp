// corvane-relay fed by real trackers on the virtual sensor, into real UDP receivers decoded by an
// independent OSC decoder: one tracker passed through unchanged, a tracker killed mid-run, and one
// room seen by two and by three sensors, compared with the scene's true paths.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>

#include "FrameLog.h"
#include "ListeningSocket.h"
#include "OscDecode.h"
#include "RelayRun.h"
#include "SceneParser.h"
#include "SlotStream.h"
#include "TrackerProcess.h"
#include "UdpReceiver.h"
#include "XDisplay.h"

namespace corvane::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// In room coordinates, every track of a person must lie this close to the path they truly walk.
constexpr double kPathToleranceMm = 150;
// Grace and silence times of the room set-up the README shows.
constexpr int kGraceMs = 500;
constexpr int kSilenceMs = 2000;

class RelayWithTrackers : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!haveDisplay()) GTEST_SKIP() << "needs an X display (scripts/test starts Xvfb)";
  }
};

fs::path scratch(const std::string& name) {
  const fs::path dir = fs::path(CORVANE_BUILD_DIR) / "relay-tracker-test";
  fs::create_directories(dir);
  return dir / name;
}

// Waits until every tracker's scene has ended (the sensor goes quiet, the tracker warns), collecting
// what the receiver gets meanwhile and until it has been quiet for `quiet`.
std::vector<Arrival> collectUntilScenesEnd(UdpReceiver& receiver, std::vector<ChildProcess*> trackers,
                                           std::chrono::seconds longest, std::chrono::milliseconds quiet) {
  std::vector<Arrival> got;
  const auto deadline = Clock::now() + longest + 30s;
  auto allEnded = [&]() {
    for (ChildProcess* t : trackers) {
      if (t->standardOutput().find("WARNING: update - ") == std::string::npos) return false;
    }
    return true;
  };
  while (!allEnded() && Clock::now() < deadline) {
    if (auto d = receiver.receive(100ms)) got.push_back({Clock::now(), decodeOscDatagram(*d)});
  }
  EXPECT_TRUE(allEnded()) << "a scene never ended";
  while (auto d = receiver.receive(quiet)) got.push_back({Clock::now(), decodeOscDatagram(*d)});
  return got;
}

TEST_F(RelayWithTrackers, OneTrackerPassesThroughUnchangedToEveryDestination) {
  const fs::path logPath = scratch("pass-through-frame-log.txt");
  fs::remove(logPath);
  const int relayPort = ListeningSocket::freePort();
  UdpReceiver bundled;
  UdpReceiver plain;
  ChildProcess relay;
  std::string why;
  ASSERT_TRUE(startRelay(relay, {"--listen", "127.0.0.1:" + std::to_string(relayPort),
                                 "127.0.0.1:" + std::to_string(bundled.port()),
                                 "127.0.0.1:" + std::to_string(ListeningSocket::freePort()),  // nobody there
                                 "plain:127.0.0.1:" + std::to_string(plain.port())},
                         why))
      << why;
  ChildProcess tracker;
  startTracker(tracker, "one-walker", relayPort,
               {{"LD_PRELOAD", frameLogLibrary()}, {"CORVANE_FRAME_LOG", logPath.string()}});
  std::vector<std::vector<uint8_t>> gotBundled;
  const auto deadline = Clock::now() + 60s;
  while (tracker.standardOutput().find("WARNING: update - ") == std::string::npos) {
    ASSERT_LT(Clock::now(), deadline) << "the scene never ended";
    if (auto d = bundled.receive(100ms)) gotBundled.push_back(std::move(*d));
  }
  for (auto& d : bundled.receiveUntilQuiet(500ms)) gotBundled.push_back(std::move(d));
  tracker.kill();
  const auto gotPlain = plain.receiveUntilQuiet(300ms);

  const FrameLog log = readFrameLog(logPath.string());
  ASSERT_GT(log.sends.size(), 300u) << "the tracker sent little";
  ASSERT_EQ(gotBundled.size(), log.sends.size());
  ASSERT_EQ(gotPlain.size(), log.sends.size());
  for (std::size_t i = 0; i < log.sends.size(); ++i) {
    ASSERT_EQ(gotBundled[i], log.sends[i].bytes) << "datagram " << i;
    ASSERT_EQ(gotPlain[i], std::vector<uint8_t>(log.sends[i].bytes.begin() + 20, log.sends[i].bytes.end())) << "datagram " << i;
  }
  EXPECT_EQ(relay.standardError(), "");
}

TEST_F(RelayWithTrackers, ATrackerKilledMidRunGivesItsPeopleTheirDeathsAfterTheSilenceTime) {
  const int relayPort = ListeningSocket::freePort();
  UdpReceiver receiver;
  ChildProcess relay;
  std::string why;
  ASSERT_TRUE(startRelay(relay, {"--listen", "127.0.0.1:" + std::to_string(relayPort), "--silence-ms", "1000",
                                 "127.0.0.1:" + std::to_string(receiver.port())},
                         why))
      << why;
  ChildProcess tracker;
  startTracker(tracker, "group-2", relayPort);
  // Both walkers in view for a while.
  std::vector<Arrival> got;
  SlotStream stream;
  const auto deadline = Clock::now() + 40s;
  while (stream.state().aliveCount() < 2 || stream.count("/track") < 60) {
    ASSERT_LT(Clock::now(), deadline) << "two people never came into view";
    if (auto d = receiver.receive(100ms)) {
      got.push_back({Clock::now(), decodeOscDatagram(*d)});
      ASSERT_TRUE(stream.add(got.back().message)) << stream.fault();
    }
  }
  ::kill(tracker.pid(), SIGKILL);
  ASSERT_TRUE(tracker.wait(10s));
  const SlotState atKill = stream.state();
  const std::size_t beforeKill = got.size();
  while (auto d = receiver.receive(3s)) got.push_back({Clock::now(), decodeOscDatagram(*d)});

  std::map<int, Clock::time_point> lastHeard;
  for (std::size_t i = 0; i < beforeKill; ++i) lastHeard[got[i].message.intArg(0)] = got[i].at;
  std::vector<int> died;
  for (std::size_t i = beforeKill; i < got.size(); ++i) {
    const OscMessageSeen& m = got[i].message;
    if (m.address != "/death") continue;  // the last tracks still on their way at the kill
    const int slot = m.intArg(0);
    ASSERT_TRUE(stream.add(m)) << stream.fault();
    died.push_back(slot);
    // Held for the silence time after the slot's last message (less a little for the receiver's own
    // delay on that message), and not much longer.
    const auto after = std::chrono::duration_cast<std::chrono::milliseconds>(got[i].at - lastHeard[slot]);
    EXPECT_GE(after.count(), 1000 - 20) << "slot " << slot;
    EXPECT_LE(after.count(), 1000 + 1000) << "slot " << slot;
  }
  std::vector<int> aliveAtKill;
  for (int s = 1; s <= 16; ++s) {
    if (atKill.alive[s]) aliveAtKill.push_back(s);
  }
  std::sort(died.begin(), died.end());
  EXPECT_EQ(died, aliveAtKill);
  EXPECT_EQ(stream.state().aliveCount(), 0);
}

// --- One room, several sensors ---

struct RoomPath {
  std::string name;
  std::vector<scene::Waypoint> waypoints;
};

double distanceToPathMm(double x, double z, const RoomPath& path) {
  double best = 1e12;
  const auto& w = path.waypoints;
  for (std::size_t i = 0; i + 1 < w.size(); ++i) {
    const double dx = w[i + 1].xMm - w[i].xMm, dz = w[i + 1].zMm - w[i].zMm;
    const double t = std::clamp(((x - w[i].xMm) * dx + (z - w[i].zMm) * dz) / (dx * dx + dz * dz), 0.0, 1.0);
    best = std::min(best, std::hypot(x - w[i].xMm - t * dx, z - w[i].zMm - t * dz));
  }
  return best;
}

struct Life {
  int slot;
  std::vector<std::pair<double, double>> track;
  bool died = false;
};

void runRoom(const std::vector<std::string>& sensorNames) {
  std::vector<scene::Scene> scenes;
  std::vector<std::string> sceneFiles;
  for (const auto& n : sensorNames) {
    sceneFiles.push_back(std::string(CORVANE_SOURCE_DIR) + "/tests/data/relay/room-sensor-" + n + ".json");
    auto s = scene::loadSceneFile(sceneFiles.back());
    ASSERT_TRUE(s) << s.error();
    scenes.push_back(*s);
  }
  // Each sensor placed as its scene places it: the point below it, its yaw as heading, its tilt.
  std::vector<int> ports;
  std::string sensorsJson;
  for (std::size_t i = 0; i < scenes.size(); ++i) {
    ports.push_back(ListeningSocket::freePort());
    const auto& p = scenes[i].sensor;
    sensorsJson += std::string(i ? ", " : "") + "{\"name\": \"" + sensorNames[i] + "\", \"port\": " + std::to_string(ports[i]) +
                   ", \"xMm\": " + std::to_string(p.xMm) + ", \"zMm\": " + std::to_string(p.zMm) +
                   ", \"headingDeg\": " + std::to_string(p.yawDeg) + ", \"tiltDownDeg\": " + std::to_string(p.tiltDownDeg) + "}";
  }
  const fs::path settings = scratch("room-" + std::to_string(scenes.size()) + ".json");
  std::ofstream(settings) << "{\"listenAddress\": \"127.0.0.1\", \"sensors\": [" << sensorsJson << "]}\n";

  UdpReceiver receiver;
  ChildProcess relay;
  std::string why;
  ASSERT_TRUE(startRelay(relay, {"--room", settings.string(), "--grace-ms", std::to_string(kGraceMs), "--silence-ms",
                                 std::to_string(kSilenceMs), "127.0.0.1:" + std::to_string(receiver.port())},
                         why))
      << why;
  std::vector<std::unique_ptr<ChildProcess>> trackers;
  std::vector<ChildProcess*> trackerPointers;
  for (std::size_t i = 0; i < scenes.size(); ++i) {
    trackers.push_back(std::make_unique<ChildProcess>());
    startTracker(*trackers.back(), sceneFiles[i], ports[i]);
    trackerPointers.push_back(trackers.back().get());
  }
  const auto got = collectUntilScenesEnd(receiver, trackerPointers, std::chrono::seconds(scenes[0].lengthFrames / 30),
                                         std::chrono::milliseconds(kGraceMs + 1000));
  for (auto& t : trackers) t->kill();
  EXPECT_EQ(relay.standardError(), "");

  // The stream is well formed, and each room slot's life is one person's.
  SlotStream stream;
  std::vector<Life> lives;
  std::map<int, std::size_t> current;
  for (const Arrival& a : got) {
    ASSERT_TRUE(stream.add(a.message)) << stream.fault();
    const int slot = a.message.intArg(0);
    if (a.message.address == "/birth") {
      current[slot] = lives.size();
      lives.push_back({slot, {}, false});
    } else if (a.message.address == "/track") {
      lives[current.at(slot)].track.emplace_back(a.message.floatArg(1), a.message.floatArg(2));
    } else if (a.message.address == "/death") {
      lives[current.at(slot)].died = true;
    }
  }
  std::vector<RoomPath> paths;
  for (const auto& person : scenes[0].people) paths.push_back({person.name, person.path});
  ASSERT_EQ(lives.size(), paths.size()) << "each person is born once";

  std::set<std::string> peopleSeen;
  for (const Life& life : lives) {
    ASSERT_GT(life.track.size(), 60u) << "slot " << life.slot;
    EXPECT_TRUE(life.died) << "slot " << life.slot << " never died";
    // The person whose path the slot follows, by its median distance.
    const RoomPath* best = nullptr;
    double bestMedian = 1e12;
    for (const RoomPath& p : paths) {
      std::vector<double> d;
      for (const auto& [x, z] : life.track) d.push_back(distanceToPathMm(x, z, p));
      std::nth_element(d.begin(), d.begin() + d.size() / 2, d.end());
      if (d[d.size() / 2] < bestMedian) {
        bestMedian = d[d.size() / 2];
        best = &p;
      }
    }
    peopleSeen.insert(best->name);
    std::size_t off = 0;
    double worst = 0;
    for (const auto& [x, z] : life.track) {
      const double d = distanceToPathMm(x, z, *best);
      worst = std::max(worst, d);
      if (d > kPathToleranceMm) ++off;
    }
    EXPECT_EQ(off, 0u) << best->name << " (slot " << life.slot << "): " << off << " of " << life.track.size()
                       << " tracks farther than " << kPathToleranceMm << " mm from the path, the worst " << worst << " mm";
    if (best->name == "crosser") {
      // One slot all the way: from the first sensor's view alone, through the overlap, into the
      // second's alone (at z = 4500 only the first sees x < -2112, only the second x > 2112).
      double minX = 1e9, maxX = -1e9;
      std::size_t inOverlap = 0;
      for (const auto& [x, z] : life.track) {
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        if (std::abs(x) < 1500) ++inOverlap;
      }
      EXPECT_LT(minX, -2500);
      EXPECT_GT(maxX, 2500);
      EXPECT_GT(inOverlap, 50u);
    }
  }
  EXPECT_EQ(peopleSeen.size(), paths.size()) << "two slots followed one person";
}

TEST_F(RelayWithTrackers, TwoSensorsOneRoom) { runRoom({"a", "b"}); }

TEST_F(RelayWithTrackers, ThreeSensorsOneRoom) { runRoom({"a", "b", "c"}); }

}  // namespace
}  // namespace corvane::test
