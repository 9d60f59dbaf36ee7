// The people module on the whole built-in scoring suite, through OpenNI with the virtual sensor: one
// benchmark per scene, each played once in real time. The benchmark's time is the module's mean
// update time per frame (manual time, measured as corvane-score-people measures it); the counters are
// the scene's scores. The scoring table and the verdict against the targets follow the benchmark
// output. --benchmark_filter picks scenes by name.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "ScenePlayback.h"
#include "ScoreTable.h"

namespace corvane::scoring {
namespace {

// Filled by the benchmarks in the order they run.
std::vector<SceneResult>& results() {
  static std::vector<SceneResult> all;
  return all;
}

void scoreScene(benchmark::State& state, const std::string& name) {
  for (auto _ : state) {
    auto result = scoreBuiltinScene(name);
    if (!result) {
      state.SkipWithError(result.error().c_str());
      return;
    }
    state.SetIterationTime(result->cost.meanUpdateMs.value_or(0.0) / 1000.0);
    const SceneScore& s = result->score;
    state.counters["frames"] = s.frames;
    state.counters["missed"] = result->cost.framesMissed;
    state.counters["IoU_med"] = s.medianIoU.value_or(-1.0);
    state.counters["switches"] = s.idSwitches;
    state.counters["lost"] = s.spuriousLostUsers;
    state.counters["new"] = s.spuriousNewUsers;
    state.counters["entry"] = s.worstEntryFrames ? static_cast<double>(*s.worstEntryFrames) : -1.0;
    state.counters["false"] = static_cast<double>(s.falseUserFrames);
    state.counters["floor_deg"] = s.worstFloorNormalErrorDeg.value_or(-1.0);
    state.counters["floor_mm"] = s.worstFloorOffsetErrorMm.value_or(-1.0);
    state.counters["ms_max"] = result->cost.maxUpdateMs.value_or(0.0);
    results().push_back(std::move(*result));
  }
}

}  // namespace
}  // namespace corvane::scoring

int main(int argc, char** argv) {
  using namespace corvane::scoring;
  useBuildRegistryUnlessSet();
  size_t nameWidth = 0;
  for (const std::string& name : suiteSceneNames()) {
    benchmark::RegisterBenchmark(("people_suite/" + name).c_str(), scoreScene, name)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    nameWidth = std::max(nameWidth, name.size());
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  const ScoreTable table(nameWidth);
  std::string out = "\n" + table.header();
  for (const SceneResult& r : results()) out += table.row(r);
  out += "\n" + ScoreTable::legend() + "\n" + verdict(results(), Targets{}, true);
  std::fputs(out.c_str(), stdout);
  return 0;
}
