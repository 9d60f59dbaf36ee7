// Per-frame cost of the people module's analysis on one core; the target is 3 ms per 640 x 480
// frame for floor, segmentation and identity together.
// Frames: two seconds of the virtual sensor's demo scene with its Kinect-like noise, where three or
// four people walk and pass each other (the analysis first runs through the scene up to there, so its background, floor
// and users are those of a live run), and a heavier synthetic room with three people close to the
// sensor. The window is played forth and back, so people never jump. The steps are timed one by one
// as well, to show where the time goes.
#include <benchmark/benchmark.h>

#include <vector>

#include "BackgroundModel.h"
#include "BuiltinScenes.h"
#include "FloorFinder.h"
#include "SceneAnalysis.h"
#include "SceneRenderer.h"
#include "Segmenter.h"
#include "SyntheticRoom.h"

namespace corvane::people {
namespace {

constexpr uint32_t kWindowStart = 1150;  // three or four people are in view
constexpr uint32_t kWindowFrames = 60;

struct Clip {
  std::vector<std::vector<uint16_t>> warmUp;  // played once before timing
  std::vector<std::vector<uint16_t>> window;  // played forth and back while timing
};

const Clip& demoClip() {
  static const Clip clip = [] {
    Clip c;
    scene::Result<scene::Scene> demo = scene::loadBuiltinScene("demo");
    if (!demo.ok()) return c;
    scene::SceneRenderer renderer(*demo);
    std::vector<uint16_t> labels(scene::kFramePixels);
    // Every fourth frame of the run-up is enough to learn the room and meet the people.
    for (uint32_t frame = 0; frame < kWindowStart; frame += 4) {
      c.warmUp.emplace_back(scene::kFramePixels);
      renderer.render(frame, c.warmUp.back().data(), labels.data());
    }
    for (uint32_t frame = kWindowStart; frame < kWindowStart + kWindowFrames; ++frame) {
      c.window.emplace_back(scene::kFramePixels);
      renderer.render(frame, c.window.back().data(), labels.data());
    }
    return c;
  }();
  return clip;
}

const Clip& crowdClip() {
  static const Clip clip = [] {
    Clip c;
    testing::Room room;
    room.pose = {2000, 20, 0};
    room.noise = true;
    room.boxes = {{-2200, -1400, 0, 1900, 4200, 4800}, {700, 1500, 0, 750, 2600, 3400}};
    for (uint32_t i = 0; i <= BackgroundModel::kLearnFrames; ++i) c.warmUp.push_back(render(room).depthMm);
    for (uint32_t k = 0; k < kWindowFrames / 2; ++k) {
      room.noiseSeed = k + 2;
      const float t = float(k);
      room.people = {{-1500.0f + 60.0f * t, 3000}, {1200.0f - 40.0f * t, 3800}, {-400, 2400.0f + 30.0f * t}};
      c.window.push_back(render(room).depthMm);
    }
    return c;
  }();
  return clip;
}

// Frame k of an endless forth-and-back play of the window.
const std::vector<uint16_t>& pingPong(const Clip& clip, size_t k) {
  const size_t n = clip.window.size();
  const size_t phase = k % (2 * n - 2);
  return clip.window[phase < n ? phase : 2 * n - 2 - phase];
}

void wholeAnalysis(benchmark::State& state, const Clip& clip) {
  if (clip.window.empty()) {
    state.SkipWithError("no frames");
    return;
  }
  const CameraModel camera;
  SceneAnalysis analysis(camera);
  std::vector<uint16_t> labels(static_cast<size_t>(camera.width * camera.height));
  int64_t timestampUs = 0;  // the run-up takes every fourth frame of a 30 frames per second scene
  for (const auto& frame : clip.warmUp) analysis.analyze(frame.data(), timestampUs += 133333, labels.data());
  size_t k = 0;
  size_t users = 0;
  for (auto _ : state) {
    analysis.analyze(pingPong(clip, k++).data(), timestampUs += 33333, labels.data());
    benchmark::DoNotOptimize(labels.data());
    users += analysis.users().size();
  }
  state.counters["users"] = benchmark::Counter(double(users), benchmark::Counter::kAvgIterations);
}

void BM_WholeAnalysis_Demo(benchmark::State& state) { wholeAnalysis(state, demoClip()); }
BENCHMARK(BM_WholeAnalysis_Demo)->Unit(benchmark::kMillisecond);

void BM_WholeAnalysis_Crowd(benchmark::State& state) { wholeAnalysis(state, crowdClip()); }
BENCHMARK(BM_WholeAnalysis_Crowd)->Unit(benchmark::kMillisecond);

void BM_FloorFinder_Demo(benchmark::State& state) {
  const Projection projection{CameraModel{}};
  FloorFinder finder(projection);
  const Clip& clip = demoClip();
  size_t k = 0;
  int64_t timestampUs = 0;
  for (auto _ : state) {
    finder.update(pingPong(clip, k++).data(), timestampUs += 33333);
    benchmark::DoNotOptimize(finder.floor());
  }
}
BENCHMARK(BM_FloorFinder_Demo)->Unit(benchmark::kMillisecond);

void BM_BackgroundModel_Demo(benchmark::State& state) {
  const CameraModel camera;
  BackgroundModel model(camera.width, camera.height);
  std::vector<uint8_t> foreground(static_cast<size_t>(camera.width * camera.height));
  const Clip& clip = demoClip();
  for (const auto& frame : clip.warmUp) model.update(frame.data(), nullptr, foreground.data());
  size_t k = 0;
  for (auto _ : state) {
    model.update(pingPong(clip, k++).data(), nullptr, foreground.data());
    benchmark::DoNotOptimize(foreground.data());
  }
}
BENCHMARK(BM_BackgroundModel_Demo)->Unit(benchmark::kMillisecond);

void BM_Segmenter_Demo(benchmark::State& state) {
  const CameraModel camera;
  const Projection projection(camera);
  BackgroundModel model(camera.width, camera.height);
  FloorFinder finder(projection);
  std::vector<uint8_t> foreground(static_cast<size_t>(camera.width * camera.height));
  const Clip& clip = demoClip();
  int64_t timestampUs = 0;
  for (const auto& frame : clip.warmUp) {
    model.update(frame.data(), nullptr, foreground.data());
    finder.update(frame.data(), timestampUs += 133333);
  }
  const std::vector<uint16_t>& frame = clip.window[kWindowFrames / 2];
  model.update(frame.data(), nullptr, foreground.data());
  if (!finder.floor()) {
    state.SkipWithError("no floor");
    return;
  }
  Segmenter segmenter(projection);
  std::vector<Region> regions;
  std::vector<RegionRun> runs;
  std::vector<int32_t> regionOfPixel(foreground.size());
  for (auto _ : state) {
    segmenter.segment(frame.data(), foreground.data(), *finder.floor(), regions, runs, regionOfPixel.data());
    benchmark::DoNotOptimize(regionOfPixel.data());
  }
  state.counters["regions"] = static_cast<double>(regions.size());
}
BENCHMARK(BM_Segmenter_Demo)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace corvane::people

BENCHMARK_MAIN();
