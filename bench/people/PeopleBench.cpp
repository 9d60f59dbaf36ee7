// Per-frame cost of the people analysis on one core (target: at most 3 ms per 640 x 480 frame,
// p95 included), and how it grows with the number of people: synthetic rooms with 1 to 16 people
// walking about with a Kinect-class sensor's noise, then any built-in scenes and recordings named
// on the command line. Prints people, median and p95 ms per frame of the thread's CPU time. Frames
// are rendered first and analysed in a row, so only the analysis is timed.
// The last column is a hash of every label map the analysis wrote, taken outside the timed part:
// a change meant only to be faster must leave it as it was.
//
//   people_bench [SCENE | RECORDING_DIR]...
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "BenchInputs.h"
#include "PeopleAnalysis.h"

namespace {

using namespace corvane::people;

struct Cost {
  double medianMs;
  double p95Ms;
  uint64_t labelHash;
};

// FNV-1a over the label values, carried on from frame to frame.
uint64_t hashLabels(uint64_t hash, const std::vector<uint16_t>& labels) {
  for (uint16_t label : labels) {
    hash = (hash ^ (label & 0xffu)) * 1099511628211ull;
    hash = (hash ^ (label >> 8)) * 1099511628211ull;
  }
  return hash;
}

Cost costOf(const bench::Frames& frames, int rounds) {
  PeopleAnalysis analysis{CameraModel{}};
  std::vector<uint16_t> labels(frames.front().size());
  std::vector<double> ms;
  uint64_t hash = 14695981039346656037ull;
  int64_t nowUs = 0;
  for (int round = 0; round < rounds; ++round) {
    for (const auto& frame : frames) {
      const double startMs = bench::cpuMs();
      analysis.analyze(frame.data(), nowUs, labels.data());
      ms.push_back(bench::cpuMs() - startMs);
      hash = hashLabels(hash, labels);
      nowUs += 33333;
    }
  }
  std::sort(ms.begin(), ms.end());
  return {ms[ms.size() / 2], ms[std::min(ms.size() - 1, static_cast<size_t>(std::ceil(0.95 * double(ms.size()))))],
          hash};
}

void print(const std::string& input, const std::string& people, const Cost& c) {
  std::printf("%-28s %8s %10.2f %10.2f   %016llx\n", input.c_str(), people.c_str(), c.medianMs, c.p95Ms,
              static_cast<unsigned long long>(c.labelHash));
}

}  // namespace

int main(int argc, char** argv) {
  std::printf("%-28s %8s %10s %10s   %s\n", "input", "people", "median ms", "p95 ms", "label hash");
  for (int people = 1; people <= 16; ++people) {
    print("synthetic room", std::to_string(people), costOf(bench::crowd(people), 2));
  }
  for (int i = 1; i < argc; ++i) {
    const bench::Frames frames = bench::framesOf(argv[i]);
    if (frames.empty()) return 2;
    print(bench::shortName(argv[i]), "-", costOf(frames, 1));
  }
  return 0;
}
