// Faults met by the running tracker: the real executable under Xvfb on the virtual sensor through the
// real OpenNI, sending to UDP sockets of the test. A preloaded frame log records which frame sent
// which datagram and what each send returned, so the test knows exactly what was sent while nobody,
// or somebody, listened.
#include <XnOpenNI.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <thread>

#include "BuiltinScenes.h"
#include "FrameLog.h"
#include "ListeningSocket.h"
#include "Recording.h"
#include "SceneRenderer.h"
#include "SentStream.h"
#include "TrackerProcess.h"
#include "UdpReceiver.h"
#include "XDisplay.h"

namespace corvane::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

scene::Scene builtinScene(const std::string& name) {
  auto loaded = scene::loadBuiltinScene(name);
  if (!loaded) throw std::runtime_error(loaded.error());
  return *loaded;
}

// Labels the scene's truth shows in the frame with this depth frame id (ids count from 1).
std::set<uint16_t> truthLabels(const scene::Scene& scene, uint32_t frameId) {
  std::set<uint16_t> labels;
  for (const auto& person : scene::groundTruth(scene, frameId - 1).people) labels.insert(person.label);
  return labels;
}

std::size_t countOf(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class FaultRun : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!haveDisplay()) GTEST_SKIP() << "needs an X display (scripts/test starts Xvfb)";
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directories(workDir());
    logPath_ = workDir() / (name + ".frames.log");
    fs::remove(logPath_);
  }

  static fs::path workDir() { return fs::path(CORVANE_BUILD_DIR) / "reliability"; }

  // Starts the tracker unpaced, sending to the port, with the frame log, and waits for its window.
  void start(int port, std::map<std::string, std::string> env) {
    env["LD_PRELOAD"] = CORVANE_FRAME_LOG_LIBRARY;
    env["CORVANE_FRAME_LOG"] = logPath_.string();
    tracker_.start(trackerArgv({"127.0.0.1", std::to_string(port), "0"}), trackerEnvironment(env));
    ASSERT_TRUE(tracker_.waitForOutput("Ready to start generating.\n", 20s))
        << tracker_.standardOutput() << tracker_.standardError();
    auto window = findWindow("Corvane Tracker", 10s);
    ASSERT_TRUE(window) << "no tracker window";
    window_ = *window;
  }

  void quit() {
    pressKey(window_, "Escape");
    const auto status = tracker_.wait(10s);
    ASSERT_TRUE(status) << "ESC did not end the tracker";
    EXPECT_EQ(*status, 0) << tracker_.standardError();
  }

  FrameLog log() const { return readFrameLog(logPath_.string()); }

  // Reads the log until it satisfies done; false at the timeout or when the tracker ended.
  template <typename Done>
  bool waitForLog(Done done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline && tracker_.running()) {
      if (fs::exists(logPath_) && done(log())) return true;
      std::this_thread::sleep_for(2ms);
    }
    return false;
  }

  // The tracker's standard output after its four start-up lines, which must come first.
  std::vector<std::string> linesAfterStartup() {
    std::vector<std::string> lines = linesOf(tracker_.standardOutput());
    EXPECT_GE(lines.size(), 4u);
    if (lines.size() < 4) return {};
    EXPECT_EQ(lines[0].rfind("OSC target: 127.0.0.1:", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1], "Will run at 0 frames per second.");
    EXPECT_EQ(lines[2], "Depth generator max depth=10000.");
    EXPECT_EQ(lines[3], "Ready to start generating.");
    return {lines.begin() + 4, lines.end()};
  }

  ChildProcess tracker_;
  std::string window_;
  fs::path logPath_;
};

// One spell of the receiver listening, and what it got.
struct ListeningSpell {
  long long openNs = 0;   // the socket was bound from here
  long long closeNs = 0;  // to here; anything sent before this was taken in before the close
  std::vector<std::vector<uint8_t>> received;
};

// Matches what a spell received against the log: everything received was sent, in order, and every
// send made wholly within the spell was received. Returns the first mismatch, or "" and the index
// of the first send received.
std::string checkSpell(const FrameLog& log, const ListeningSpell& spell, std::size_t& firstReceived) {
  std::size_t next = 0;
  std::vector<bool> got(log.sends.size(), false);
  for (std::size_t r = 0; r < spell.received.size(); ++r) {
    while (next < log.sends.size() &&
           !(log.sends[next].delivered() && log.sends[next].bytes == spell.received[r] &&
             log.sends[next].endNs >= spell.openNs)) {
      ++next;
    }
    if (next == log.sends.size()) {
      return "datagram " + std::to_string(r) + " received (" + describe(decodeOscDatagram(spell.received[r])) +
             ") matches no send after the one before it";
    }
    if (r == 0) firstReceived = next;
    got[next++] = true;
  }
  for (std::size_t i = 0; i < log.sends.size(); ++i) {
    const LoggedSend& s = log.sends[i];
    if (s.startNs < spell.openNs || s.endNs > spell.closeNs || got[i]) continue;
    return "send " + std::to_string(i) + " (" + describe(s.message) + "), made " +
           std::to_string((s.startNs - spell.openNs) / 1000000) + " ms into the spell, was lost: the send " +
           (s.delivered() ? "went out" : "failed with " + std::string(std::strerror(static_cast<int>(-s.result))));
  }
  return "";
}

TEST_F(FaultRun, AReceiverThatComesAndGoesGetsEverythingSentWhileItListened) {
  // The demo scene has people in view from its second second to well past the run's end.
  const scene::Scene demo = builtinScene("demo");
  for (uint32_t id = 60; id <= 600; id += 30) ASSERT_FALSE(truthLabels(demo, id).empty()) << "frame " << id;

  const int port = ListeningSocket::freePort();
  ASSERT_NO_FATAL_FAILURE(start(port, {{"CORVANE_SENSOR_SOURCE", "demo"}}));

  auto refusedAfter = [](long long sinceNs) {
    return [sinceNs](const FrameLog& l) {
      for (const LoggedSend& s : l.sends) {
        if (s.startNs > sinceNs && s.firstError == ECONNREFUSED) return true;
      }
      return false;
    };
  };
  // Absent: the tracker tracks someone and sends into nothing, and the refusals come back.
  ASSERT_TRUE(waitForLog(
      [](const FrameLog& l) {
        return std::count_if(l.sends.begin(), l.sends.end(), [](const LoggedSend& s) {
                 return s.message.address == "/track";
               }) >= 10;
      },
      30s))
      << "no one tracked on the demo scene";
  ASSERT_TRUE(waitForLog(refusedAfter(0), 5s)) << "no refusal while nobody listened";

  ListeningSocket receiver;
  std::vector<ListeningSpell> spells;
  long long goneSinceNs = 0;
  for (int spellNumber = 0; spellNumber < 3; ++spellNumber) {
    if (spellNumber > 0) {
      ASSERT_TRUE(waitForLog(refusedAfter(goneSinceNs), 5s)) << "no refusal while the receiver was gone";
    }
    // Come back right after a datagram went out into nothing, while the refusal it earns waits on the
    // tracker's socket: the worst moment for the next send.
    const long long waitingSince = monotonicNowNs();
    ASSERT_TRUE(waitForLog(
        [waitingSince](const FrameLog& l) {
          return !l.sends.empty() && l.sends.back().startNs > waitingSince && l.sends.back().delivered();
        },
        5s));
    ListeningSpell spell;
    receiver.open(port);
    spell.openNs = monotonicNowNs();
    const auto until = std::chrono::steady_clock::now() + 1500ms;
    while (std::chrono::steady_clock::now() < until) {
      if (auto d = receiver.receive(50ms)) spell.received.push_back(std::move(*d));
    }
    spell.closeNs = monotonicNowNs();
    for (auto& d : receiver.takeWaiting()) spell.received.push_back(std::move(d));
    receiver.close();
    goneSinceNs = monotonicNowNs();
    spells.push_back(std::move(spell));
  }
  ASSERT_TRUE(waitForLog(refusedAfter(goneSinceNs), 5s)) << "no refusal after the receiver was gone again";
  ASSERT_TRUE(tracker_.running()) << tracker_.standardError();
  quit();

  EXPECT_EQ(linesAfterStartup(), std::vector<std::string>{}) << "the tracker printed while the receiver came and went";
  EXPECT_EQ(tracker_.standardError(), "");

  const FrameLog run = log();
  const SentStream sent = checkSentStream(run);
  ASSERT_EQ(sent.fault, "");
  for (std::size_t n = 0; n < spells.size(); ++n) {
    const ListeningSpell& spell = spells[n];
    std::size_t first = 0;
    EXPECT_EQ(checkSpell(run, spell, first), "") << "spell " << n;
    // What the receiver saw can be followed from the slots' state when it came: every track is of a
    // slot born before, in the spell or before it began.
    SlotStream seen(sent.stateBefore[first]);
    std::size_t tracks = 0;
    for (const auto& d : spell.received) {
      const OscMessageSeen m = decodeOscDatagram(d);
      EXPECT_TRUE(seen.add(m)) << "spell " << n << ": " << seen.fault();
      tracks += m.address == "/track";
    }
    EXPECT_GE(tracks, 10u) << "spell " << n << " saw too little to tell";
  }
}

// The first two seconds of the one-walker scene as a recording, played once: the walker comes into
// view, then the frames run out.
class RecordingEnd : public FaultRun {
 protected:
  static constexpr uint32_t kFrames = 60;

  static fs::path recording() { return workDir() / "one-walker-first-two-seconds"; }

  static void SetUpTestSuite() {
    fs::remove_all(recording());
    fs::create_directories(workDir());
    auto writer = scene::RecordingWriter::create(recording().string(), false);
    if (!writer) throw std::runtime_error(writer.error());
    std::vector<uint16_t> depth(scene::kFramePixels);
    std::vector<uint16_t> labels(scene::kFramePixels);
    scene::SceneRenderer renderer(builtinScene("one-walker"));
    for (uint32_t i = 0; i < kFrames; ++i) {
      renderer.render(i, depth.data(), labels.data());
      if (auto failure = writer->writeFrame(depth.data(), nullptr)) throw std::runtime_error(*failure);
    }
  }

  static void TearDownTestSuite() { fs::remove_all(recording()); }
};

TEST_F(RecordingEnd, WarnsOnEveryWaitAfterTheLastFrameAndStillAnswersKeys) {
  UdpReceiver receiver;
  ASSERT_NO_FATAL_FAILURE(start(receiver.port(), {{"CORVANE_SENSOR_SOURCE", recording().string()}}));
  auto warnings = [this] { return countOf(tracker_.standardOutput(), "WARNING: "); };
  auto waitForWarnings = [&](std::size_t n) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (warnings() < n && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(50ms);
    return warnings() >= n;
  };
  ASSERT_TRUE(waitForWarnings(2)) << tracker_.standardOutput();

  // Still answering keys between the waits, and still waiting after.
  const std::size_t beforeKey = warnings();
  pressKey(window_, "f");
  ASSERT_TRUE(tracker_.waitForOutput("floor plane: ", 10s)) << tracker_.standardOutput();
  ASSERT_TRUE(waitForWarnings(beforeKey + 1));
  quit();
  EXPECT_EQ(tracker_.standardError(), "");

  const FrameLog run = log();
  ASSERT_FALSE(run.frames.empty());
  EXPECT_EQ(run.frames.back().id, kFrames) << "the recording was not played to its end";
  ASSERT_FALSE(run.waitFailures.empty());
  EXPECT_EQ(run.waitFailures.front().framesBefore, run.frames.size()) << "a wait failed before the end";

  // Every failed wait printed its own line, with OpenNI's text for the status it returned.
  std::vector<std::string> expected;
  for (const LoggedWaitFailure& w : run.waitFailures) {
    expected.push_back(std::string("WARNING: update - ") + xnGetStatusString(w.status));
  }
  std::vector<std::string> printed;
  std::size_t floorLines = 0;
  for (const std::string& line : linesAfterStartup()) {
    if (line.rfind("floor plane: ", 0) == 0) {
      ++floorLines;
    } else {
      printed.push_back(line);
    }
  }
  EXPECT_EQ(printed, expected);
  EXPECT_EQ(floorLines, 1u);

  // The person walking in was reported, all of it reached the receiver, and nothing came after.
  const SentStream sent = checkSentStream(run);
  EXPECT_EQ(sent.fault, "");
  EXPECT_GE(sent.stream.count("/birth"), 1u);
  std::vector<std::vector<uint8_t>> expectedDatagrams;
  for (const LoggedSend& s : run.sends) expectedDatagrams.push_back(s.bytes);
  EXPECT_EQ(receiver.receiveUntilQuiet(300ms), expectedDatagrams);
}

// The first stretch of frames, from frame `from` on, in which the scene's truth shows one person alone
// and clearly in view (with kClearPixels or more) in each of `length` frames running; its first id,
// or 0 when there is none up to frame `until`.
uint32_t firstStretchWithOnePersonAlone(const scene::Scene& scene, uint32_t from, uint32_t length, uint32_t until) {
  constexpr uint32_t kClearPixels = 1500;
  scene::SceneRenderer renderer(scene);
  std::vector<uint16_t> depth(scene::kFramePixels);
  std::vector<uint16_t> labels(scene::kFramePixels);
  uint32_t runStart = 0;
  uint16_t runLabel = 0;  // 0: no run under way
  for (uint32_t id = from; id <= until; ++id) {
    const scene::FrameTruth truth = renderer.render(id - 1, depth.data(), labels.data());
    if (truth.people.size() != 1 || truth.people[0].pixelCount < kClearPixels) {
      runLabel = 0;
      continue;
    }
    if (truth.people[0].label != runLabel) {
      runLabel = truth.people[0].label;
      runStart = id;
    }
    if (id + 1 - runStart == length) return runStart;
  }
  return 0;
}

TEST_F(FaultRun, AFloorThatComesAndGoesPausesTheTracksWithoutABirthOrADeath) {
  // The floor is unknown for a second while the one walker crosses the view, seen clearly in the
  // frames just before and after too, and for a third of a second before those, for the people module
  // to take them up.
  constexpr uint32_t kTakeUp = 10;
  constexpr uint32_t kMargin = 20;
  constexpr uint32_t kGap = 30;
  const uint32_t stretch =
      firstStretchWithOnePersonAlone(builtinScene("one-walker"), 1, kTakeUp + kMargin + kGap + kMargin, 600);
  ASSERT_NE(stretch, 0u) << "the one-walker scene has no stretch with its walker clearly in view";
  const uint32_t gapFirst = stretch + kTakeUp + kMargin;
  const uint32_t gapLast = gapFirst + kGap - 1;

  UdpReceiver receiver;
  ASSERT_NO_FATAL_FAILURE(start(receiver.port(), {{"CORVANE_SENSOR_SOURCE", "one-walker"},
                                                  {"CORVANE_SENSOR_FAULT", "no-floor:" + std::to_string(gapFirst) +
                                                                               "-" + std::to_string(gapLast)}}));
  ASSERT_TRUE(waitForLog(
      [&](const FrameLog& l) { return !l.frames.empty() && l.frames.back().id > gapLast + kMargin; }, 60s));
  quit();
  EXPECT_EQ(linesAfterStartup(), std::vector<std::string>{});
  EXPECT_EQ(tracker_.standardError(), "");

  const FrameLog run = log();
  const SentStream sent = checkSentStream(run);
  ASSERT_EQ(sent.fault, "");
  std::vector<std::vector<uint8_t>> expectedDatagrams;
  for (const LoggedSend& s : run.sends) expectedDatagrams.push_back(s.bytes);
  EXPECT_EQ(receiver.receiveUntilQuiet(300ms), expectedDatagrams);

  // Before the gap and after it, one slot is tracked in every frame; in the gap nothing is sent.
  std::set<int> slots;
  std::size_t before = 0, inGap = 0, after = 0;
  for (const LoggedFrame& frame : run.frames) {
    if (frame.id < gapFirst - kMargin || frame.id > gapLast + kMargin) continue;
    const bool gap = frame.id >= gapFirst && frame.id <= gapLast;
    (gap ? inGap : frame.id < gapFirst ? before : after) += 1;
    std::vector<std::string> messages;
    for (std::size_t i = frame.firstSend; i < frame.endSend; ++i) messages.push_back(describe(run.sends[i].message));
    if (gap) {
      EXPECT_TRUE(messages.empty()) << "frame " << frame.id << " in the gap sent " << messages.front();
      continue;
    }
    ASSERT_EQ(messages.size(), 1u) << "frame " << frame.id << " sent " << (messages.empty() ? "nothing" : messages[0]);
    const OscMessageSeen& m = run.sends[frame.firstSend].message;
    EXPECT_EQ(m.address, "/track") << "frame " << frame.id;
    slots.insert(m.intArg(0));
  }
  EXPECT_EQ(slots.size(), 1u) << "the walker changed slots";
  // Enough frames on each side, and in the gap, to tell.
  EXPECT_GE(before, 5u);
  EXPECT_GE(inGap, 5u);
  EXPECT_GE(after, 5u);
}

}  // namespace
}  // namespace corvane::test
