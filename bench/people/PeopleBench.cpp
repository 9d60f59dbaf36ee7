// Per-frame cost of the people analysis on one core (target: at most 3 ms per 640 x 480 frame,
// p95 included), and how it grows with the number of people: synthetic rooms with 1 to 16 people
// walking about with a Kinect-class sensor's noise, then any recordings named on the command line.
// Prints people, median and p95 ms per frame. Frames are rendered first and analysed in a row, so
// only the analysis is timed.
//
//   people_bench [RECORDING_DIR...]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "PeopleAnalysis.h"
#include "Recording.h"
#include "SyntheticRoom.h"

namespace {

using namespace corvane::people;

constexpr int kFrames = 120;

struct Cost {
  double medianMs;
  double p95Ms;
};

Cost costOf(const std::vector<std::vector<uint16_t>>& frames, int rounds) {
  PeopleAnalysis analysis{CameraModel{}};
  std::vector<uint16_t> labels(frames.front().size());
  std::vector<double> ms;
  int64_t nowUs = 0;
  for (int round = 0; round < rounds; ++round) {
    for (const auto& frame : frames) {
      const auto start = std::chrono::steady_clock::now();
      analysis.analyze(frame.data(), nowUs, labels.data());
      ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
      nowUs += 33333;
    }
  }
  std::sort(ms.begin(), ms.end());
  return {ms[ms.size() / 2], ms[std::min(ms.size() - 1, static_cast<size_t>(std::ceil(0.95 * double(ms.size()))))]};
}

// people walking back and forth in rows across a room seen from 2.5 m, tilted 25 degrees down.
std::vector<std::vector<uint16_t>> crowd(int people) {
  testing::Room room;
  room.pose = {2500, 25, 0};
  room.noise = true;
  room.backWallZMm = 7500.0f;
  std::vector<std::vector<uint16_t>> frames;
  for (int f = 0; f < kFrames; ++f) {
    room.noiseSeed = uint32_t(f + 1);
    room.people.clear();
    for (int p = 0; p < people; ++p) {
      const int row = p / 4;
      const int column = p % 4;
      const float sway = 600.0f * std::sin(0.05f * float(f) + float(p));
      room.people.push_back({-2100.0f + 1400.0f * float(column) + sway, 2600.0f + 1100.0f * float(row),
                             1500.0f + 40.0f * float(p % 8)});
    }
    frames.push_back(testing::render(room).depthMm);
  }
  return frames;
}

}  // namespace

int main(int argc, char** argv) {
  std::printf("%-28s %8s %10s %10s\n", "input", "people", "median ms", "p95 ms");
  for (int people = 1; people <= 16; ++people) {
    const Cost c = costOf(crowd(people), 2);
    std::printf("%-28s %8d %10.2f %10.2f\n", "synthetic room", people, c.medianMs, c.p95Ms);
  }
  for (int i = 1; i < argc; ++i) {
    auto recording = corvane::scene::RecordingReader::open(argv[i]);
    if (!recording.ok()) {
      std::fprintf(stderr, "people_bench: %s\n", recording.error().c_str());
      return 2;
    }
    std::vector<std::vector<uint16_t>> frames;
    for (size_t f = 0; f < recording->frameCount(); ++f) {
      std::vector<uint16_t> depth(640 * 480);
      if (auto fault = recording->readDepth(f, depth.data())) {
        std::fprintf(stderr, "people_bench: %s\n", fault->c_str());
        return 2;
      }
      frames.push_back(std::move(depth));
    }
    if (frames.empty()) continue;
    const Cost c = costOf(frames, 1);
    std::printf("%-28s %8s %10.2f %10.2f\n", argv[i], "-", c.medianMs, c.p95Ms);
  }
  return 0;
}
