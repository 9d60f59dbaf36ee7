// The people analysis on real depth it was not tuned on: each unpacked real recording, mirrored or
// not, with more depth noise (a Gaussian of k * z^2 mm, z in metres, k = 0 to 3) and a share of
// readings dropped at random (0, 2 or 5 %), at 30 and at 15 frames per second. Each run counts the
// frames from the first second on whose user count lies outside what the folder's expect.tsv says
// a person counts there, and the table gives per recording the runs with any such frame and those
// frames in all. A mirrored room is a room like any other; the noise and the dropped readings stand
// for a sensor a little worse than the one that recorded. It is a measure of margin, not a pass:
// the recordings themselves are scored by corvane-score-real.
//
//   python3 ../shared/real-depth/unpack build/real-unpacked
//   people_real_robustness ../shared/real-depth/expect.tsv build/real-unpacked [--set NAME=VALUE]...
//
// Runs go on every core; 6 recordings take a few minutes.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "BenchInputs.h"
#include "ExpectationFile.h"
#include "PeopleAnalysis.h"
#include "Tuning.h"

namespace {

using namespace corvane;

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr size_t kFirstCountedFrame = 30;  // one second in, as the real verdicts count

using Expected = realdepth::Expectation;

struct Perturbation {
  bool mirror = false;
  double noisePerSquareMetreMm = 0.0;
  double dropShare = 0.0;
  uint32_t frameStep = 1;
};

struct Run {
  size_t recording = 0;
  Perturbation perturbation;
  uint32_t badFrames = 0;
  uint32_t countedFrames = 0;
};

std::vector<uint16_t> perturbed(const std::vector<uint16_t>& frame, const Perturbation& p, std::mt19937& random) {
  std::vector<uint16_t> out = frame;
  if (p.mirror) {
    for (int row = 0; row < kHeight; ++row) std::reverse(out.begin() + row * kWidth, out.begin() + (row + 1) * kWidth);
  }
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  std::normal_distribution<double> gaussian(0.0, 1.0);
  for (uint16_t& depth : out) {
    if (depth == 0) continue;
    if (p.dropShare > 0.0 && uniform(random) < p.dropShare) {
      depth = 0;
      continue;
    }
    if (p.noisePerSquareMetreMm > 0.0) {
      const double z = depth * 1e-3;
      depth = static_cast<uint16_t>(std::clamp(depth + gaussian(random) * p.noisePerSquareMetreMm * z * z, 1.0, 65535.0));
    }
  }
  return out;
}

void play(const std::vector<std::vector<uint16_t>>& frames, const Expected& expected, const people::AnalysisTuning& tuning,
          Run& run) {
  people::PeopleAnalysis analysis{people::CameraModel{}, tuning};
  std::vector<uint16_t> labels(static_cast<size_t>(kWidth) * kHeight);
  std::mt19937 random(12345u + static_cast<uint32_t>(run.recording));
  for (size_t f = 0; f < frames.size(); f += run.perturbation.frameStep) {
    const std::vector<uint16_t> depth = perturbed(frames[f], run.perturbation, random);
    analysis.analyze(depth.data(), static_cast<int64_t>(f) * 1000000 / 30, labels.data());
    if (f < kFirstCountedFrame) continue;
    const size_t users = analysis.users().size();
    ++run.countedFrames;
    if (users < expected.minPeople || users > expected.maxPeople) ++run.badFrames;
  }
}

// --set NAME=VALUE... into tuning; false after a message on a bad one.
bool readTuning(int argc, char** argv, int first, people::AnalysisTuning& tuning) {
  for (int i = first; i < argc; ++i) {
    const std::string arg = argv[i];
    const size_t eq = i + 1 < argc ? std::string(argv[i + 1]).find('=') : std::string::npos;
    if (arg != "--set" || eq == std::string::npos) {
      std::fprintf(stderr, "people_real_robustness: unknown argument %s\n", argv[i]);
      return false;
    }
    const std::string value = argv[++i];
    if (auto fault = people::setTuningValue(tuning, value.substr(0, eq), std::atof(value.c_str() + eq + 1))) {
      std::fprintf(stderr, "people_real_robustness: %s\n", fault->c_str());
      return false;
    }
  }
  return true;
}

// Every recording under every perturbation, on every core.
std::vector<Run> playAll(const std::vector<Expected>& recordings, const std::vector<std::vector<std::vector<uint16_t>>>& frames,
                         const people::AnalysisTuning& tuning) {
  std::vector<Run> runs;
  for (size_t r = 0; r < recordings.size(); ++r) {
    for (bool mirror : {false, true}) {
      for (double noise : {0.0, 1.0, 2.0, 3.0}) {
        for (double drop : {0.0, 0.02, 0.05}) {
          for (uint32_t step : {1u, 2u}) runs.push_back({r, {mirror, noise, drop, step}});
        }
      }
    }
  }
  std::atomic<size_t> next{0};
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < std::max(1u, std::thread::hardware_concurrency()); ++t) {
    workers.emplace_back([&] {
      for (size_t i = next++; i < runs.size(); i = next++) play(frames[runs[i].recording], recordings[runs[i].recording], tuning, runs[i]);
    });
  }
  for (std::thread& w : workers) w.join();
  return runs;
}

void printTable(const std::vector<Expected>& recordings, const std::vector<Run>& runs) {
  std::printf("%-22s %12s %16s   worst run (mirror, noise k, dropped, fps)\n", "recording", "runs bad", "frames bad");
  size_t badRuns = 0;
  for (size_t r = 0; r < recordings.size(); ++r) {
    uint32_t runsHere = 0, bad = 0, badFrames = 0, counted = 0;
    const Run* worst = nullptr;
    for (const Run& run : runs) {
      if (run.recording != r) continue;
      ++runsHere;
      counted += run.countedFrames;
      badFrames += run.badFrames;
      if (run.badFrames > 0) ++bad;
      if (run.badFrames > 0 && (!worst || run.badFrames > worst->badFrames)) worst = &run;
    }
    badRuns += bad;
    std::printf("%-22s %5u of %-4u %6u of %-7u", recordings[r].name.c_str(), bad, runsHere, badFrames, counted);
    if (worst) {
      const Perturbation& p = worst->perturbation;
      std::printf("   %s, %.0f, %.0f %%, %u: %u frames", p.mirror ? "mirrored" : "as recorded", p.noisePerSquareMetreMm,
                  p.dropShare * 100.0, 30 / p.frameStep, worst->badFrames);
    }
    std::printf("\n");
  }
  std::printf("runs with a user count out of range: %zu of %zu\n", badRuns, runs.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: people_real_robustness EXPECT_TSV UNPACKED_FOLDER [--set NAME=VALUE]...\n");
    return 2;
  }
  people::AnalysisTuning tuning;
  if (!readTuning(argc, argv, 3, tuning)) return 2;
  std::vector<Expected> recordings;
  std::vector<std::vector<std::vector<uint16_t>>> frames;
  const auto expected = realdepth::readExpectations(argv[1]);
  if (!expected.ok()) {
    std::fprintf(stderr, "people_real_robustness: %s\n", expected.error().c_str());
    return 2;
  }
  for (const Expected& e : *expected) {
    auto read = people::bench::framesOf(std::string(argv[2]) + "/" + e.name);
    if (read.empty()) return 2;
    recordings.push_back(e);
    frames.push_back(std::move(read));
  }
  if (recordings.empty()) {
    std::fprintf(stderr, "people_real_robustness: no recording named in %s\n", argv[1]);
    return 2;
  }
  printTable(recordings, playAll(recordings, frames, tuning));
  return 0;
}
