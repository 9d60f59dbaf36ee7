// The tracker's per-frame work against a plain copy of the same bytes, measured in one run, with the
// ratios printed at the end:
//   1. depth preview fill and label-map scan of a frame with three people, against copying both maps;
//   2. the whole frame with sixteen people (depth preview, reset, scan, slot walk with the "/track"
//      figures, the conversion as the field-of-view formula, OSC encoding into a buffer), against the
//      same copy.
// Both targets: at most 3 times the copy.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "BenchScene.h"
#include "FloorGeometry.h"
#include "LabelScan.h"
#include "OscEncoding.h"
#include "SlotWalk.h"
#include "TrackerMessages.h"
#include "ofxOscMessage.h"

namespace corvane::bench {
namespace {

constexpr std::size_t kMapBytes = kFramePixels * sizeof(uint16_t);
// A sensor maximum of 10 m, typical of a structured-light sensor.
constexpr uint16_t kMaxDepthMm = 10000;
constexpr int kFewPeople = 3;
constexpr int kAllPeople = 16;

const BenchFrame& scene(int people) {
  static std::map<int, BenchFrame> scenes;
  auto found = scenes.find(people);
  if (found == scenes.end()) found = scenes.emplace(people, makeScene(people)).first;
  return found->second;
}

// The pinhole model of the sensor of SensorFrame.h, in single precision.
bool fovToWorld(const Vec3f& projective, Vec3f& world) {
  const float across = 2.0f * std::tan(static_cast<float>(kHorizontalFovRad) / 2.0f);
  const float down = 2.0f * std::tan(static_cast<float>(kVerticalFovRad) / 2.0f);
  world = Vec3f{(projective.x / static_cast<float>(kFrameWidth) - 0.5f) * projective.z * across,
                (0.5f - projective.y / static_cast<float>(kFrameHeight)) * projective.z * down, projective.z};
  return true;
}

// Builds every message as the tracker does and encodes it into one datagram buffer; nothing is sent.
class EncodingHandler : public SlotWalkHandler {
 public:
  explicit EncodingHandler(const FloorState& floor) : floor_(floor), convert_(fovToWorld) {}
  std::size_t bytes = 0;

  void sendBirthTriple(int slot) override {
    encodeSlotMessage("/birth", slot);
    encodeSlotMessage("/randinit", slot);
    encodeSlotMessage("/start", slot);
  }
  void updateUser(int slot, const UserStats& stats, UserData& data) override {
    refreshUser(stats, data);
    const std::optional<TrackFigures> track = trackFigures(stats, data, floor_, convert_);
    if (!track) return;
    ofxOscMessage message = trackMessage(slot, *track);
    encode(message);
  }
  void sendDeath(int slot) override { encodeSlotMessage("/death", slot); }

 private:
  void encodeSlotMessage(const char* address, int slot) {
    encode(slotMessage(address, slot));
  }
  void encode(const ofxOscMessage& message) {
    bytes += osc::encodeBundledMessage(message, datagram_, sizeof datagram_);
    benchmark::DoNotOptimize(datagram_);
  }

  const FloorState& floor_;
  ProjectiveToRealWorld convert_;
  // The size of the sender's packet buffer.
  char datagram_[16384];
};

FloorState benchFloor() {
  FloorState floor{};
  floor.valid = true;
  floor.plane = FloorPlane{{0.0f, 0.8f, -0.6f}, {0.0f, -1000.0f, 2000.0f}};
  floor.cameraFoot = cameraFootOf(floor.plane);
  return floor;
}

void CopyBothMaps(benchmark::State& state) {
  const BenchFrame& frame = scene(static_cast<int>(state.range(0)));
  std::vector<uint16_t> labels(kFramePixels);
  std::vector<uint16_t> depth(kFramePixels);
  for (auto _ : state) {
    std::memcpy(labels.data(), frame.labels.data(), kMapBytes);
    std::memcpy(depth.data(), frame.depth.data(), kMapBytes);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * 2 * kMapBytes));
}

void DepthPreviewFill(benchmark::State& state) {
  const BenchFrame& frame = scene(static_cast<int>(state.range(0)));
  std::vector<uint8_t> preview(kFramePixels);
  for (auto _ : state) {
    fillDepthPreview(frame.depth.data(), kMaxDepthMm, preview.data());
    benchmark::ClobberMemory();
  }
}

void LabelScan(benchmark::State& state) {
  const BenchFrame& frame = scene(static_cast<int>(state.range(0)));
  FrameStats stats{};
  for (auto _ : state) {
    resetFrameStats(stats);
    scanLabels(frame.labels.data(), frame.depth.data(), stats, nullptr);
    benchmark::DoNotOptimize(stats);
  }
}

void LabelScanWithUserPreview(benchmark::State& state) {
  const BenchFrame& frame = scene(static_cast<int>(state.range(0)));
  std::vector<uint8_t> preview(kFramePixels);
  FrameStats stats{};
  for (auto _ : state) {
    resetFrameStats(stats);
    scanLabels(frame.labels.data(), frame.depth.data(), stats, preview.data());
    benchmark::DoNotOptimize(stats);
    benchmark::ClobberMemory();
  }
}

void DepthPreviewAndScan(benchmark::State& state) {
  const BenchFrame& frame = scene(static_cast<int>(state.range(0)));
  std::vector<uint8_t> preview(kFramePixels);
  FrameStats stats{};
  for (auto _ : state) {
    fillDepthPreview(frame.depth.data(), kMaxDepthMm, preview.data());
    resetFrameStats(stats);
    scanLabels(frame.labels.data(), frame.depth.data(), stats, nullptr);
    benchmark::DoNotOptimize(stats);
    benchmark::ClobberMemory();
  }
}

// Everything of one frame in the depth preview mode. With `reborn`, every slot is freed before each
// frame, so every frame carries the full 64 messages (16 birth triples and 16 tracks); otherwise the
// people stay and each frame carries 16 tracks.
void WholeFrame(benchmark::State& state, bool reborn) {
  const int people = static_cast<int>(state.range(0));
  const BenchFrame& frame = scene(people);
  std::vector<uint8_t> preview(kFramePixels);
  FrameStats stats{};
  UserSlots slots{};
  const FloorState floor = benchFloor();
  EncodingHandler handler(floor);
  for (auto _ : state) {
    if (reborn) {
      for (UserData& slot : slots) slot.alive = false;
    }
    fillDepthPreview(frame.depth.data(), kMaxDepthMm, preview.data());
    resetFrameStats(stats);
    scanLabels(frame.labels.data(), frame.depth.data(), stats, nullptr);
    walkSlots(stats, slots, handler);
    benchmark::ClobberMemory();
  }
  state.counters["datagram bytes per frame"] =
      static_cast<double>(handler.bytes) / static_cast<double>(state.iterations());
}

// The slot walk alone, on the statistics of one scanned frame, with 16 "/track" messages per frame.
void SlotWalkWithEncoding(benchmark::State& state) {
  const BenchFrame& frame = scene(static_cast<int>(state.range(0)));
  FrameStats stats{};
  resetFrameStats(stats);
  scanLabels(frame.labels.data(), frame.depth.data(), stats, nullptr);
  UserSlots slots{};
  const FloorState floor = benchFloor();
  EncodingHandler handler(floor);
  for (auto _ : state) {
    walkSlots(stats, slots, handler);
    benchmark::ClobberMemory();
  }
}

void WholeFrameTracking(benchmark::State& state) { WholeFrame(state, false); }
void WholeFrameAllBorn(benchmark::State& state) { WholeFrame(state, true); }

// The fastest repetition, besides the median: on a shared machine it is the time least disturbed by
// other work, for the copy and the tracker's work alike.
double fastest(const std::vector<double>& times) { return *std::min_element(times.begin(), times.end()); }

BENCHMARK(CopyBothMaps)->Arg(kFewPeople)->Arg(kAllPeople)->ComputeStatistics("min", fastest);
BENCHMARK(DepthPreviewFill)->Arg(kFewPeople)->ComputeStatistics("min", fastest);
BENCHMARK(LabelScan)->Arg(kFewPeople)->Arg(kAllPeople)->ComputeStatistics("min", fastest);
BENCHMARK(LabelScanWithUserPreview)->Arg(kFewPeople)->ComputeStatistics("min", fastest);
BENCHMARK(DepthPreviewAndScan)->Arg(kFewPeople)->ComputeStatistics("min", fastest);
BENCHMARK(SlotWalkWithEncoding)->Arg(kAllPeople)->ComputeStatistics("min", fastest);
BENCHMARK(WholeFrameTracking)->Arg(kAllPeople)->ComputeStatistics("min", fastest);
BENCHMARK(WholeFrameAllBorn)->Arg(kAllPeople)->ComputeStatistics("min", fastest);

// The console output, plus each benchmark's median and fastest time per iteration for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Aggregate || run.error_occurred) continue;
      if (run.aggregate_name != "median" && run.aggregate_name != "min") continue;
      nanoseconds_[run.run_name.str() + " " + run.aggregate_name] =
          run.GetAdjustedRealTime() * benchmark::GetTimeUnitMultiplier(benchmark::kNanosecond) /
          benchmark::GetTimeUnitMultiplier(run.time_unit);
    }
  }

  void printRatio(const std::string& work, const std::string& copy, const char* what) const {
    const double workMedian = find(work + " median");
    const double copyMedian = find(copy + " median");
    const double workMin = find(work + " min");
    const double copyMin = find(copy + " min");
    if (workMedian <= 0 || copyMedian <= 0 || workMin <= 0 || copyMin <= 0) return;
    std::printf("%-47s %6.1f us / %4.1f us = %4.2f x   fastest: %6.1f us / %4.1f us = %4.2f x\n", what,
                workMedian / 1000.0, copyMedian / 1000.0, workMedian / copyMedian, workMin / 1000.0,
                copyMin / 1000.0, workMin / copyMin);
  }

 private:
  double find(const std::string& key) const {
    const auto found = nanoseconds_.find(key);
    return found == nanoseconds_.end() ? 0.0 : found->second;
  }

  std::map<std::string, double> nanoseconds_;
};

}  // namespace
}  // namespace corvane::bench

int main(int argc, char** argv) {
  // Medians of interleaved repetitions, so that a busy moment of the machine does not land on the
  // work or on the copy alone. Flags given on the command line come later and win.
  std::vector<char*> args{argv[0]};
  std::string repetitions = "--benchmark_repetitions=9";
  std::string minTime = "--benchmark_min_time=0.2";
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  std::string aggregatesOnly = "--benchmark_report_aggregates_only=true";
  args.insert(args.end(), {repetitions.data(), minTime.data(), interleave.data(), aggregatesOnly.data()});
  args.insert(args.end(), argv + 1, argv + argc);
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  corvane::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nTime per frame against the copy of the same frame, median and fastest of the repetitions.\n"
              "Target for the totals (depth preview + scan, whole frame): at most 3 x the copy.\n");
  reporter.printRatio("DepthPreviewAndScan/3", "CopyBothMaps/3", "depth preview + scan, 3 people:");
  reporter.printRatio("DepthPreviewFill/3", "CopyBothMaps/3", "  the depth preview fill alone:");
  reporter.printRatio("LabelScan/3", "CopyBothMaps/3", "  the scan alone:");
  reporter.printRatio("LabelScanWithUserPreview/3", "CopyBothMaps/3", "scan with the user-label preview, 3 people:");
  reporter.printRatio("WholeFrameTracking/16", "CopyBothMaps/16", "whole frame, 16 people tracked (16 messages):");
  reporter.printRatio("WholeFrameAllBorn/16", "CopyBothMaps/16", "whole frame, 16 people born (64 messages):");
  reporter.printRatio("LabelScan/16", "CopyBothMaps/16", "  the scan alone, 16 people:");
  reporter.printRatio("SlotWalkWithEncoding/16", "CopyBothMaps/16", "  the slot walk and encoding alone:");
  benchmark::Shutdown();
  return 0;
}
