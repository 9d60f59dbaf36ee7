// The soak: the tracker on a looping built-in scene, unpaced (frame rate 0, so the sensor's 30 frames
// per second set the pace), for a long run, with a UDP receiver of our own taking in everything it
// sends. Its resident size is sampled from /proc over the run; the frame log preload records each
// frame it took and what that frame sent. At the end it prints the figures and a verdict, and exits 1
// when the verdict fails, 77 when there is no X display to run on, 2 on a bad command line.
//
//   corvane_soak [--seconds N] [--scene NAME] [--sample-seconds S] [--rss-out FILE]
//
// Memory is flat when the resident size grew by less than kFlatGrowthKib from the end of the warm-up
// (the first minute, or the first third of a shorter run) to the last sample. The messages match the
// scene when the receiver got exactly what was sent, the sent stream is one a receiver can follow
// with every frame tracking each alive slot once (or none), births equal deaths plus those alive at
// the end, and in at least kMinAgreeingFrames of the frames the number of people tracked lies between
// the number the scene's truth shows clearly in view and the number it shows at all.
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "BuiltinScenes.h"
#include "ChildProcess.h"
#include "FrameLog.h"
#include "MemoryTrend.h"
#include "SceneRenderer.h"
#include "SentStream.h"
#include "UdpReceiver.h"
#include "XDisplay.h"

namespace corvane::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// 1 MiB: a leak of one 72-byte message a frame passes it within ten minutes at 30 frames per second,
// while a one-minute run sees at most one of the steps of about 512 KiB in which glibc's heap grows as
// it settles (measured on the demo scene, with the live heap flat).
constexpr long kFlatGrowthKib = 1024;
// A person is clearly in view with this many labelled pixels in the truth: a fifth of a standing adult
// at 4 to 5 m, where the scenes show them with 3000 to 9000. Fewer are someone half out of the view,
// whom the people module may not have taken up yet or may already have let go.
constexpr int kClearlyInViewPixels = 1500;
// Frames whose track count lies between the people clearly in view and all in view. The rest are the
// people module's misses (people merged while close, or lost for a few frames); 90 % leaves room for
// those (93 % measured on the demo scene) and still fails a tracker that drops or repeats people.
constexpr double kMinAgreeingFrames = 0.90;
constexpr double kWarmUpSeconds = 60;
constexpr int kSkipStatus = 77;

struct Options {
  double seconds = 1800;
  std::string scene = "demo";
  double sampleSeconds = 0;  // 0: every 5 s, or every second in runs under ten minutes
  std::string rssOut;        // when set, every sample is written there as "seconds KiB"
};

bool parseOptions(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) return false;
    const std::string value = argv[++i];
    char* end = nullptr;
    if (arg == "--seconds") {
      o.seconds = std::strtod(value.c_str(), &end);
      if (*end != '\0' || o.seconds < 1) return false;
    } else if (arg == "--sample-seconds") {
      o.sampleSeconds = std::strtod(value.c_str(), &end);
      if (*end != '\0' || o.sampleSeconds <= 0) return false;
    } else if (arg == "--scene") {
      o.scene = value;
    } else if (arg == "--rss-out") {
      o.rssOut = value;
    } else {
      return false;
    }
  }
  if (o.sampleSeconds == 0) o.sampleSeconds = o.seconds >= 600 ? 5 : 1;
  return true;
}

// VmRSS of a process in KiB, or -1 when it cannot be read (the process is gone).
long residentKib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string key;
  while (status >> key) {
    if (key == "VmRSS:") {
      long kib = -1;
      status >> kib;
      return kib;
    }
    status.ignore(1 << 20, '\n');
  }
  return -1;
}

// Takes in every datagram on a thread of its own until stopped.
class Collector {
 public:
  explicit Collector(UdpReceiver& receiver) : receiver_(receiver), thread_([this] { run(); }) {}
  ~Collector() { stop(); }

  // Stops once nothing has come for a while, and joins.
  void stop() {
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
  }
  std::vector<std::vector<uint8_t>> take() {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::move(datagrams_);
  }

 private:
  void run() {
    for (;;) {
      auto d = receiver_.receive(std::chrono::milliseconds(500));
      if (!d) {
        if (stopping_) return;
        continue;
      }
      std::lock_guard<std::mutex> lock(mutex_);
      datagrams_.push_back(std::move(*d));
    }
  }

  UdpReceiver& receiver_;
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::vector<std::vector<uint8_t>> datagrams_;  // guarded by mutex_
  std::thread thread_;
};

double mib(long kib) { return static_cast<double>(kib) / 1024.0; }

int soak(const Options& options) {
  if (!haveDisplay()) {
    std::fprintf(stderr, "soak: needs an X display (DISPLAY names none that answers)\n");
    return kSkipStatus;
  }
  auto loaded = scene::loadBuiltinScene(options.scene);
  if (!loaded) {
    std::fprintf(stderr, "soak: %s\n", loaded.error().c_str());
    return 2;
  }
  scene::Scene scene = *loaded;
  if (!scene.loop) {
    std::fprintf(stderr, "soak: the built-in scene %s does not loop; a soak needs one that does\n",
                 options.scene.c_str());
    return 2;
  }

  const fs::path work = fs::path(CORVANE_BUILD_DIR) / "reliability";
  fs::create_directories(work);
  const fs::path logPath = work / ("soak-" + std::to_string(::getpid()) + ".frames.log");

  UdpReceiver receiver;
  Collector collector(receiver);
  ChildProcess tracker;
  tracker.start({CORVANE_TRACKER_EXE, "127.0.0.1", std::to_string(receiver.port()), "0"},
                {{"OPEN_NI_INSTALL_PATH", CORVANE_OPENNI_ROOT},
                 {"CORVANE_SENSOR_SOURCE", options.scene},
                 {"CORVANE_SENSOR_FAULT", ""},
                 {"LD_PRELOAD", CORVANE_FRAME_LOG_LIBRARY},
                 {"CORVANE_FRAME_LOG", logPath.string()}});
  if (!tracker.waitForOutput("Ready to start generating.\n", std::chrono::seconds(30))) {
    std::fprintf(stderr, "soak: the tracker did not start:\n%s%s", tracker.standardOutput().c_str(),
                 tracker.standardError().c_str());
    return 1;
  }
  std::printf("soak: %.0f s of corvane-tracker on the built-in scene %s (%u frames, looping), frame rate 0 "
              "(unpaced), resident size sampled every %.0f s\n",
              options.seconds, options.scene.c_str(), scene.lengthFrames, options.sampleSeconds);
  std::fflush(stdout);

  const auto started = Clock::now();
  std::vector<RssSample> samples;
  bool endedEarly = false;
  double nextReport = 60;
  for (int n = 0;; ++n) {
    const double due = n * options.sampleSeconds;
    if (due > options.seconds) break;
    std::this_thread::sleep_until(started + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(due)));
    const long kib = residentKib(tracker.pid());
    if (kib < 0 || !tracker.running()) {
      endedEarly = true;
      break;
    }
    const double at = std::chrono::duration<double>(Clock::now() - started).count();
    samples.push_back({at, kib});
    if (at >= nextReport) {
      std::printf("soak: %.0f min, resident %.1f MiB\n", at / 60, mib(kib));
      std::fflush(stdout);
      nextReport += 60;
    }
  }
  const double duration = std::chrono::duration<double>(Clock::now() - started).count();
  const std::string trackerErr = tracker.standardError();
  tracker.kill();
  collector.stop();
  const std::vector<std::vector<uint8_t>> received = collector.take();

  bool pass = true;
  std::printf("duration: %.1f s%s\n", duration, endedEarly ? " (the tracker ended early)" : "");
  if (endedEarly) {
    pass = false;
    std::printf("tracker output:\n%s%s", tracker.standardOutput().c_str(), trackerErr.c_str());
  }
  if (!trackerErr.empty()) {
    pass = false;
    std::printf("tracker standard error (should be empty):\n%s", trackerErr.c_str());
  }

  FrameLog run;
  try {
    run = readFrameLog(logPath.string());
  } catch (const std::exception& e) {
    std::printf("verdict: FAIL: %s\n", e.what());
    return 1;
  }

  // The tracker was stopped by a signal, which can land in the middle of a frame's sends: the last
  // frame is left out of the per-frame figures and checks (its sends still count as sent).
  FrameLog wholeFrames = run;
  if (!wholeFrames.frames.empty()) {
    wholeFrames.sends.resize(wholeFrames.frames.back().firstSend);
    wholeFrames.frames.pop_back();
  }
  // Frames: what the tracker took, and how many people the scene's truth shows in each, in all and
  // clearly.
  const uint32_t lastId = run.frames.empty() ? 0 : run.frames.back().id;
  struct InView {
    int all = -1;
    int clearly = 0;
  };
  std::vector<InView> truth(scene.lengthFrames);
  scene::SceneRenderer renderer(scene);
  std::vector<uint16_t> depth(scene::kFramePixels);
  std::vector<uint16_t> labels(scene::kFramePixels);
  std::size_t equal = 0, inRange = 0, trackedPersonFrames = 0, truthPersonFrames = 0;
  std::vector<std::size_t> inRangeByLoop(lastId / scene.lengthFrames + 1, 0);
  std::vector<std::size_t> framesByLoop(inRangeByLoop.size(), 0);
  for (const LoggedFrame& frame : wholeFrames.frames) {
    const uint32_t index = (frame.id - 1) % scene.lengthFrames;
    InView& t = truth[index];
    if (t.all < 0) {
      const scene::FrameTruth frameTruth = renderer.render(index, depth.data(), labels.data());
      t.all = static_cast<int>(frameTruth.people.size());
      for (const auto& person : frameTruth.people) t.clearly += person.pixelCount >= kClearlyInViewPixels;
    }
    const int tracks = static_cast<int>(tracksIn(wholeFrames, frame));
    const bool agrees = tracks >= t.clearly && tracks <= t.all;
    equal += tracks == t.all;
    inRange += agrees;
    const std::size_t loop = (frame.id - 1) / scene.lengthFrames;
    inRangeByLoop[loop] += agrees;
    ++framesByLoop[loop];
    trackedPersonFrames += static_cast<std::size_t>(tracks);
    truthPersonFrames += static_cast<std::size_t>(t.all);
  }
  std::printf("frames: %zu taken by the tracker (sensor frames 1 to %u: %u skipped; %.2f scene loops), "
              "%zu failed waits\n",
              run.frames.size(), lastId, lastId - static_cast<uint32_t>(run.frames.size()),
              static_cast<double>(lastId) / scene.lengthFrames, run.waitFailures.size());

  // Messages: what came in, against what was sent.
  SlotStream seen;
  for (const auto& d : received) {
    try {
      seen.add(decodeOscDatagram(d));
    } catch (const std::exception& e) {
      std::printf("received a datagram that is not a tracker message: %s\n", e.what());
      pass = false;
    }
  }
  const SentStream sent = checkSentStream(wholeFrames);
  std::printf("messages received:");
  for (const auto& [address, n] : seen.counts()) std::printf(" %s %zu", address.c_str(), n);
  std::printf(" (%zu in all)\n", received.size());
  std::vector<std::vector<uint8_t>> sentBytes;
  std::size_t refused = 0;
  for (const LoggedSend& s : run.sends) {
    sentBytes.push_back(s.bytes);
    refused += !s.delivered();
  }
  const bool allReceived = sentBytes == received && refused == 0;
  std::printf("messages sent: %zu, %zu of them refused by the socket; received exactly as sent: %s\n",
              run.sends.size(), refused, allReceived ? "yes" : "no");
  const SlotState& end = sent.stream.state();
  const std::size_t births = sent.stream.count("/birth");
  const std::size_t deaths = sent.stream.count("/death");
  const bool balanced = births == deaths + static_cast<std::size_t>(end.aliveCount());
  std::printf("slots: births %zu, deaths %zu, alive at the end %d: %s\n", births, deaths, end.aliveCount(),
              balanced ? "births = deaths + alive" : "births != deaths + alive");
  std::printf("stream: %s\n", sent.fault.empty() ? "consistent, every tracking frame tracks each alive slot once"
                                                   : sent.fault.c_str());
  const std::size_t judged = wholeFrames.frames.size();
  const double agreement = judged == 0 ? 0.0 : static_cast<double>(inRange) / judged;
  std::printf("scene: %zu of %zu frames (%.1f %%) track no fewer people than the truth shows clearly in view "
              "(%d pixels or more) and no more than it shows at all; %zu (%.1f %%) track exactly as many as it "
              "shows at all; person-frames tracked %zu, in the truth %zu\n",
              inRange, judged, 100 * agreement, kClearlyInViewPixels, equal, judged == 0 ? 0.0 : 100.0 * equal / judged,
              trackedPersonFrames, truthPersonFrames);
  std::printf("scene, per loop:");
  for (std::size_t loop = 0; loop < framesByLoop.size(); ++loop) {
    if (framesByLoop[loop] > 0) std::printf(" %.1f %%", 100.0 * inRangeByLoop[loop] / framesByLoop[loop]);
  }
  std::printf(" (the last loop may be partial)\n");

  if (samples.empty()) {
    std::printf("verdict: FAIL: no resident-size sample\n");
    return 1;
  }
  if (!options.rssOut.empty()) {
    std::ofstream out(options.rssOut);
    for (const RssSample& s : samples) out << s.seconds << ' ' << s.kib << '\n';
    if (!out) std::printf("could not write the samples to %s\n", options.rssOut.c_str());
  }
  const double warmUp = std::min(kWarmUpSeconds, options.seconds / 3);
  const MemoryTrend m = memoryTrend(samples, warmUp);
  std::printf("rss: first %.2f MiB, last %.2f MiB, max %.2f MiB; from %.0f s on: %+ld KiB, slope %+.1f KiB/min "
              "(%zu samples)\n",
              mib(m.firstKib), mib(m.lastKib), mib(m.maxKib), warmUp, m.growthKib, m.slopeKibPerMin,
              m.samplesAfterWarmUp);

  const bool memoryFlat = m.growthKib < kFlatGrowthKib;
  const bool messagesMatch = allReceived && sent.fault.empty() && balanced && agreement >= kMinAgreeingFrames &&
                             judged > 0 && seen.ok();
  std::printf("verdict: memory flat (growth after the first %.0f s under %ld KiB): %s\n", warmUp, kFlatGrowthKib,
              memoryFlat ? "yes" : "no");
  std::printf("verdict: messages match the scene (received as sent, consistent stream, births = deaths + alive, "
              "at least %.0f %% of frames tracking as many people as the truth shows): %s\n",
              100 * kMinAgreeingFrames, messagesMatch ? "yes" : "no");
  pass = pass && memoryFlat && messagesMatch;
  if (pass) {
    fs::remove(logPath);
  } else {
    std::printf("frame log kept for a closer look: %s\n", logPath.c_str());
  }
  std::printf("verdict: %s\n", pass ? "PASS" : "FAIL");
  return pass ? 0 : 1;
}

}  // namespace
}  // namespace corvane::test

int main(int argc, char** argv) {
  corvane::test::Options options;
  if (!corvane::test::parseOptions(argc, argv, options)) {
    std::fprintf(stderr, "usage: corvane_soak [--seconds N (at least 1)] [--scene NAME] [--sample-seconds S] [--rss-out FILE]\n");
    return 2;
  }
  return corvane::test::soak(options);
}
