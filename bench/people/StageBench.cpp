// Where the people analysis's frame goes: each stage timed on its own (thread CPU time), in the
// order PeopleAnalysis runs them, on the inputs named on the command line: crowd-N for a synthetic
// crowd of N people, a built-in scene or a recording (default: crowd-16 and sixteen-people). Prints median, p95, mean and least
// ms per frame for each stage and for the whole (the least moves least with the load of a shared
// machine: compare it between two builds). A stage's p95 is its own; the whole's p95 is that of the
// frames' sums, so the stages' p95 need not add up to it.
//
//   people_stage_bench [crowd-N | SCENE | RECORDING_DIR]...
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "BenchInputs.h"
#include "ColumnLabeller.h"
#include "FloorFinder.h"
#include "FloorTracker.h"
#include "PersonFinder.h"
#include "PlanViewBuilder.h"
#include "StaticCells.h"
#include "Tuning.h"

namespace {

using namespace corvane::people;

constexpr const char* kStageNames[] = {"floor", "plan view", "static cells", "person finder", "tracker", "labeller"};
constexpr size_t kStages = std::size(kStageNames);

struct Figures {
  double medianMs, p95Ms, meanMs, leastMs;
};

Figures figuresOf(std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  double sum = 0.0;
  for (double m : ms) sum += m;
  return {ms[ms.size() / 2], ms[std::min(ms.size() - 1, static_cast<size_t>(std::ceil(0.95 * double(ms.size()))))],
          sum / double(ms.size()), ms.front()};
}

// The stages wired as PeopleAnalysis wires them, each call timed.
void run(const std::string& name, const bench::Frames& frames) {
  const AnalysisTuning tuning;
  const Projection projection{CameraModel{}};
  FloorFinder floorFinder(projection, tuning.floor);
  PlanViewBuilder planViewBuilder(projection, tuning.planView);
  StaticCells staticCells(tuning.staticCells);
  PersonFinder personFinder(tuning.finder);
  FloorTracker tracker(tuning.tracker);
  ColumnLabeller labeller(projection, tuning.labeller);
  PlanView view;
  std::vector<int32_t> cellOfPixel(static_cast<size_t>(projection.pixelCount()), -1);
  std::vector<uint16_t> labels(static_cast<size_t>(projection.pixelCount()));
  std::vector<PersonCandidate> candidates;
  std::vector<PlacedTrack> placed;
  std::vector<TrackedUser> users;
  std::array<std::vector<double>, kStages> stageMs;
  std::vector<double> totalMs;
  int64_t nowUs = 0;
  for (const auto& frame : frames) {
    std::array<double, kStages + 1> at{};
    at[0] = bench::cpuMs();
    floorFinder.update(frame.data(), nowUs);
    at[1] = bench::cpuMs();
    if (floorFinder.floor()) {
      const Plane floor = *floorFinder.floor();
      planViewBuilder.build(frame.data(), floor, view, cellOfPixel.data());
      at[2] = bench::cpuMs();
      staticCells.update(view, placed, nowUs);
      at[3] = bench::cpuMs();
      personFinder.find(view, candidates);
      at[4] = bench::cpuMs();
      tracker.update(candidates, view, nowUs, placed);
      at[5] = bench::cpuMs();
      labeller.label(view, placed, tracker.unclaimed(), cellOfPixel.data(), frame.data(), floor, labels.data(), users);
      for (const PlacedTrack& t : placed) {
        const bool shown = std::any_of(users.begin(), users.end(), [&](const TrackedUser& u) { return u.id == t.id; });
        if (!shown) tracker.hide(t.id);
      }
      at[6] = bench::cpuMs();
    } else {
      std::fill(at.begin() + 2, at.end(), at[1]);
    }
    for (size_t s = 0; s < kStages; ++s) stageMs[s].push_back(at[s + 1] - at[s]);
    totalMs.push_back(at[kStages] - at[0]);
    nowUs += 33333;
  }
  std::printf("%s (%zu frames)\n", name.c_str(), frames.size());
  for (size_t s = 0; s < kStages; ++s) {
    const Figures f = figuresOf(stageMs[s]);
    std::printf("  %-16s %8.3f %8.3f %8.3f %8.3f\n", kStageNames[s], f.medianMs, f.p95Ms, f.meanMs, f.leastMs);
  }
  const Figures f = figuresOf(totalMs);
  std::printf("  %-16s %8.3f %8.3f %8.3f %8.3f\n", "whole frame", f.medianMs, f.p95Ms, f.meanMs, f.leastMs);
}

}  // namespace

int main(int argc, char** argv) {
  std::printf("  %-16s %8s %8s %8s %8s   (ms per frame, thread CPU time)\n", "stage", "median", "p95", "mean",
              "least");
  std::vector<std::string> inputs(argv + 1, argv + argc);
  if (inputs.empty()) inputs = {"crowd-16", "sixteen-people"};
  for (const std::string& input : inputs) {
    const bool crowd = input.rfind("crowd-", 0) == 0;
    const bench::Frames frames = crowd ? bench::crowd(std::atoi(input.c_str() + 6)) : bench::framesOf(input);
    if (frames.empty()) return 2;
    run(bench::shortName(input), frames);
  }
  return 0;
}
