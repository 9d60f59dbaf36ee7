// The people analysis alone on every built-in scoring scene, scored against the scenes' truth with
// the scoring tool's own metrics and table. Unlike corvane-score-people it leaves OpenNI and the
// sensor's 1/30 s pacing out: frames are rendered and analysed as fast as the machine goes, one scene
// per thread, so the whole suite takes seconds instead of minutes while the analysis is tuned.
// The cost column is the mean and worst time of PeopleAnalysis::analyze per frame (threads share the
// machine, so take it as a rough figure; people_bench is the one to trust).
// --fps 15 analyses every other frame of the 30 frames per second scenes, as the application does at
// its default rate; latencies stay counted in the scenes' frames of 1/30 s, so the target of 3 is
// 0.1 s at either rate.
//
//   people_suite_quality [--events] [--fps 30|15|10] [--set NAME=VALUE]... [SCENE...]
//   (default: every scene but the demo, at 30 frames per second; a SCENE ending in ".json" is a
//   scene file, such as those scripts/holdout-scenes writes)
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "BuiltinScenes.h"
#include "PeopleAnalysis.h"
#include "SceneParser.h"
#include "Tuning.h"
#include "SceneRenderer.h"
#include "ScoreTable.h"

namespace {

using namespace corvane;

people::AnalysisTuning tuning;
// Every frameStep-th frame of the scenes' 30 per second is analysed.
uint32_t frameStep = 1;
// A scene that did not load has no score: the run fails rather than count it as met.
std::atomic<bool> aSceneFailed{false};

scoring::SceneResult scoreScene(const std::string& name) {
  scoring::SceneResult result;
  result.name = name;
  const bool isFile = name.size() > 5 && name.compare(name.size() - 5, 5, ".json") == 0;
  scene::Result<scene::Scene> loaded = isFile ? scene::loadSceneFile(name) : scene::loadBuiltinScene(name);
  if (!loaded.ok()) {
    std::fprintf(stderr, "people_suite_quality: %s\n", loaded.error().c_str());
    aSceneFailed = true;
    return result;
  }
  const scene::Scene& s = *loaded;
  scene::SceneRenderer renderer(s);
  people::PeopleAnalysis analysis{people::CameraModel{}, tuning};
  scoring::SceneScorer scorer(scene::kFrameWidth, scene::kFrameHeight, scene::trueFloorPlane(s));
  std::vector<uint16_t> depth(scene::kFramePixels);
  std::vector<uint16_t> truth(scene::kFramePixels);
  std::vector<uint16_t> users(scene::kFramePixels);
  double totalMs = 0.0;
  double worstMs = 0.0;
  uint32_t analysed = 0;
  for (uint32_t frame = 0; frame < s.lengthFrames; frame += frameStep) {
    ++analysed;
    renderer.render(frame, depth.data(), truth.data());
    const auto start = std::chrono::steady_clock::now();
    analysis.analyze(depth.data(), int64_t(frame) * 1000000 / 30, users.data());
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    totalMs += ms;
    worstMs = std::max(worstMs, ms);
    std::optional<scoring::Plane> floor;
    if (const auto& f = analysis.floor()) {
      floor = scoring::Plane{{f->normal.x, f->normal.y, f->normal.z}, {f->point.x, f->point.y, f->point.z}};
    }
    scorer.addFrame(frame, truth.data(), users.data(), floor, depth.data());
  }
  result.score = scorer.score();
  if (analysed > 0) {
    result.cost.meanUpdateMs = totalMs / analysed;
    result.cost.maxUpdateMs = worstMs;
  }
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  bool events = false;
  std::vector<std::string> names;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--events") == 0) {
      events = true;
    } else if (std::strcmp(argv[i], "--fps") == 0 && i + 1 < argc) {
      const int fps = std::atoi(argv[++i]);
      if (fps <= 0 || fps > 30 || 30 % fps != 0) {
        std::fprintf(stderr, "people_suite_quality: --fps takes a divisor of 30 (30, 15, 10, ...), not %s\n", argv[i]);
        return 2;
      }
      frameStep = uint32_t(30 / fps);
    } else if (std::strcmp(argv[i], "--set") == 0 && i + 1 < argc) {
      const std::string setting = argv[++i];
      const size_t eq = setting.find('=');
      if (auto fault = people::setTuningValue(tuning, setting.substr(0, eq), std::atof(setting.c_str() + eq + 1))) {
        std::fprintf(stderr, "people_suite_quality: %s\n", fault->c_str());
        return 2;
      }
    } else {
      names.emplace_back(argv[i]);
    }
  }
  if (names.empty()) {
    for (const std::string& name : scene::builtinSceneNames()) {
      if (name != "demo") names.push_back(name);
    }
  }
  std::vector<scoring::SceneResult> results(names.size());
  std::vector<std::thread> threads;
  for (size_t i = 0; i < names.size(); ++i) {
    threads.emplace_back([&results, &names, i] { results[i] = scoreScene(names[i]); });
  }
  for (std::thread& t : threads) t.join();
  if (aSceneFailed) return 2;

  size_t nameWidth = 0;
  for (const std::string& name : names) nameWidth = std::max(nameWidth, name.size());
  const scoring::ScoreTable table(nameWidth);
  std::fputs(table.header().c_str(), stdout);
  for (const scoring::SceneResult& r : results) std::fputs(table.row(r).c_str(), stdout);
  if (events) {
    for (const scoring::SceneResult& r : results) {
      std::printf("%s:\n", r.name.c_str());
      for (const scoring::ScoreEvent& e : r.score.events) std::printf("  %s\n", scoring::describe(e).c_str());
    }
  }
  std::fputs(scoring::verdict(results, scoring::Targets{}, false).c_str(), stdout);
  return 0;
}
