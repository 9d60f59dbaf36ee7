// Per-frame cost of the people analysis on one core (target: at most 3 ms per 640 x 480 frame,
// p95 included), and how it grows with the number of people: synthetic rooms with 1 to 16 people
// walking about with a Kinect-class sensor's noise, then any built-in scenes and recordings named
// on the command line. Prints people, median and p95 ms per frame, as the thread's CPU time (on a
// shared machine the wall clock also counts the time other programs hold the core). Frames are
// rendered first and analysed in a row, so only the analysis is timed.
// The last column is a hash of every label map the analysis wrote, taken outside the timed part:
// a change meant only to be faster must leave it as it was.
//
//   people_bench [SCENE | RECORDING_DIR]...
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "BuiltinScenes.h"
#include "PeopleAnalysis.h"
#include "Recording.h"
#include "SceneRenderer.h"
#include "SyntheticRoom.h"

namespace {

using namespace corvane::people;

constexpr int kFrames = 120;

struct Cost {
  double medianMs;
  double p95Ms;
  uint64_t labelHash;
};

double cpuMs() {
  timespec now;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) * 1e3 + double(now.tv_nsec) * 1e-6;
}

// FNV-1a over the label values, carried on from frame to frame.
uint64_t hashLabels(uint64_t hash, const std::vector<uint16_t>& labels) {
  for (uint16_t label : labels) {
    hash = (hash ^ (label & 0xffu)) * 1099511628211ull;
    hash = (hash ^ (label >> 8)) * 1099511628211ull;
  }
  return hash;
}

Cost costOf(const std::vector<std::vector<uint16_t>>& frames, int rounds) {
  PeopleAnalysis analysis{CameraModel{}};
  std::vector<uint16_t> labels(frames.front().size());
  std::vector<double> ms;
  uint64_t hash = 14695981039346656037ull;
  int64_t nowUs = 0;
  for (int round = 0; round < rounds; ++round) {
    for (const auto& frame : frames) {
      const double startMs = cpuMs();
      analysis.analyze(frame.data(), nowUs, labels.data());
      ms.push_back(cpuMs() - startMs);
      hash = hashLabels(hash, labels);
      nowUs += 33333;
    }
  }
  std::sort(ms.begin(), ms.end());
  return {ms[ms.size() / 2], ms[std::min(ms.size() - 1, static_cast<size_t>(std::ceil(0.95 * double(ms.size()))))],
          hash};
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

// Every frame of a built-in scene, or of a recording; an empty list after a message on failure.
std::vector<std::vector<uint16_t>> framesOf(const std::string& input) {
  std::vector<std::vector<uint16_t>> frames;
  auto scene = corvane::scene::loadBuiltinScene(input);
  if (scene.ok()) {
    corvane::scene::SceneRenderer renderer(*scene);
    std::vector<uint16_t> truth(corvane::scene::kFramePixels);
    for (uint32_t f = 0; f < scene->lengthFrames; ++f) {
      std::vector<uint16_t> depth(corvane::scene::kFramePixels);
      renderer.render(f, depth.data(), truth.data());
      frames.push_back(std::move(depth));
    }
    return frames;
  }
  auto recording = corvane::scene::RecordingReader::open(input);
  if (!recording.ok()) {
    std::fprintf(stderr, "people_bench: %s\n", recording.error().c_str());
    return frames;
  }
  for (size_t f = 0; f < recording->frameCount(); ++f) {
    std::vector<uint16_t> depth(640 * 480);
    if (auto fault = recording->readDepth(f, depth.data())) {
      std::fprintf(stderr, "people_bench: %s\n", fault->c_str());
      return {};
    }
    frames.push_back(std::move(depth));
  }
  return frames;
}

void print(const char* input, const std::string& people, const Cost& c) {
  std::printf("%-28s %8s %10.2f %10.2f   %016llx\n", input, people.c_str(), c.medianMs, c.p95Ms,
              static_cast<unsigned long long>(c.labelHash));
}

}  // namespace

int main(int argc, char** argv) {
  std::printf("%-28s %8s %10s %10s   %s\n", "input", "people", "median ms", "p95 ms", "label hash");
  for (int people = 1; people <= 16; ++people) print("synthetic room", std::to_string(people), costOf(crowd(people), 2));
  for (int i = 1; i < argc; ++i) {
    const std::vector<std::vector<uint16_t>> frames = framesOf(argv[i]);
    if (frames.empty()) return 2;
    const std::string input = argv[i];
    print(input.substr(input.find_last_of('/', input.size() - 2) + 1).c_str(), "-", costOf(frames, 1));
  }
  return 0;
}
