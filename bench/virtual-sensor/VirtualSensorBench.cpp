// The virtual sensor's costs: render time per synthetic frame with its noise model (target: 5 ms on one
// core) for every built-in scene, the parts of it, and the frames per second the OpenNI module
// delivers (target: 30).
//
//   virtual_sensor_bench                       all of it
//   virtual_sensor_bench --benchmark_filter=Render
//   virtual_sensor_bench --benchmark_filter=WorstFrame    every frame of every scene, the slowest
#include <XnOpenNI.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>

#include "BuiltinScenes.h"
#include "DepthNoise.h"
#include "SceneRenderer.h"

namespace corvane::scene {
namespace {

using Clock = std::chrono::steady_clock;
constexpr double kTargetMs = 5.0;
// Successive iterations step through the scene by this many frames, so a run samples the whole scene
// rather than its first seconds (coprime with the scene lengths, which are whole seconds).
constexpr uint32_t kFrameStride = 37;

void renderScene(benchmark::State& state, Scene scene) {
  SceneRenderer renderer(std::move(scene));
  std::vector<uint16_t> depth(kFramePixels), labels(kFramePixels);
  const uint32_t length = renderer.scene().lengthFrames;
  uint32_t frame = 0;
  double totalMs = 0, worstMs = 0, visiblePeople = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    const FrameTruth truth = renderer.render(frame, depth.data(), labels.data());
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    totalMs += ms;
    worstMs = std::max(worstMs, ms);
    visiblePeople += truth.people.size();
    benchmark::DoNotOptimize(depth.data());
    frame = (frame + kFrameStride) % length;
  }
  const double meanMs = totalMs / static_cast<double>(state.iterations());
  state.counters["mean_ms"] = meanMs;
  state.counters["worst_ms"] = worstMs;
  state.counters["target_ms"] = kTargetMs;
  state.counters["mean_over_target"] = meanMs / kTargetMs;
  state.counters["people_in_view"] = visiblePeople / static_cast<double>(state.iterations());
}

void BM_RenderWithNoise(benchmark::State& state, const std::string& name) {
  renderScene(state, *loadBuiltinScene(name));
}

// Every frame of the scene, each rendered kRepeats times and timed by its fastest render, so that a
// frame slowed by another process does not pass for a slow frame: the worst of these is the scene's
// worst frame.
void BM_WorstFrame(benchmark::State& state, const std::string& name) {
  constexpr int kRepeats = 3;
  SceneRenderer renderer(*loadBuiltinScene(name));
  std::vector<uint16_t> depth(kFramePixels), labels(kFramePixels);
  for (auto _ : state) {
    double worstMs = 0, totalMs = 0;
    uint32_t worstFrame = 0;
    const uint32_t length = renderer.scene().lengthFrames;
    for (uint32_t frame = 0; frame < length; ++frame) {
      double fastestMs = 1e9;
      for (int r = 0; r < kRepeats; ++r) {
        const auto start = Clock::now();
        renderer.render(frame, depth.data(), labels.data());
        fastestMs = std::min(fastestMs, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        benchmark::DoNotOptimize(depth.data());
      }
      totalMs += fastestMs;
      if (fastestMs > worstMs) {
        worstMs = fastestMs;
        worstFrame = frame;
      }
    }
    state.counters["mean_ms"] = totalMs / length;
    state.counters["worst_ms"] = worstMs;
    state.counters["worst_frame"] = worstFrame;
    state.counters["worst_over_target"] = worstMs / kTargetMs;
  }
}

void BM_RenderGeometryOnly(benchmark::State& state, const std::string& name) {
  Scene scene = *loadBuiltinScene(name);
  scene.noise.enabled = false;
  renderScene(state, std::move(scene));
}

void BM_NoiseModel(benchmark::State& state) {
  Scene scene = *loadBuiltinScene("demo");
  scene.noise.enabled = false;
  SceneRenderer renderer(scene);
  std::vector<uint16_t> depth(kFramePixels), labels(kFramePixels);
  renderer.render(900, depth.data(), labels.data());
  const std::vector<float> ideal = renderer.idealDepthMm();
  const std::vector<float> holeChance(kFramePixels, 0.0f);
  DepthNoise noise;
  uint32_t frame = 0;
  for (auto _ : state) {
    noise.apply(DepthNoiseParams{}, 1, frame++, ideal.data(), holeChance.data(), depth.data());
    benchmark::DoNotOptimize(depth.data());
  }
}
BENCHMARK(BM_NoiseModel)->Unit(benchmark::kMillisecond);

// Frames per second through OpenNI: 3 s of xnWaitOneUpdateAll on the demo scene.
void BM_DeliveredFramesPerSecond(benchmark::State& state) {
  setenv("OPEN_NI_INSTALL_PATH", VIRTUAL_SENSOR_OPENNI_ROOT, 1);
  unsetenv("CORVANE_SENSOR_SOURCE");
  unsetenv("CORVANE_SENSOR_FAULT");
  XnContext* context = nullptr;
  XnNodeHandle depth = nullptr;
  if (xnInit(&context) != XN_STATUS_OK || xnCreateDepthGenerator(context, &depth, nullptr, nullptr) != XN_STATUS_OK ||
      xnStartGeneratingAll(context) != XN_STATUS_OK) {
    state.SkipWithError("cannot open the virtual sensor through OpenNI");
    if (context) xnContextRelease(context);
    return;
  }
  for (auto _ : state) {
    if (xnWaitOneUpdateAll(context, depth) != XN_STATUS_OK) {
      state.SkipWithError("the wait failed");
      break;
    }
    const XnUInt32 firstId = xnGetFrameID(depth);
    const auto start = Clock::now();
    int received = 0;
    while (Clock::now() - start < std::chrono::seconds(3)) {
      if (xnWaitOneUpdateAll(context, depth) != XN_STATUS_OK) break;
      ++received;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.counters["delivered_fps"] = (xnGetFrameID(depth) - firstId) / seconds;
    state.counters["received_fps"] = received / seconds;
  }
  xnProductionNodeRelease(depth);
  xnContextRelease(context);
}
BENCHMARK(BM_DeliveredFramesPerSecond)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace
}  // namespace corvane::scene

int main(int argc, char** argv) {
  for (const auto& name : corvane::scene::builtinSceneNames()) {
    benchmark::RegisterBenchmark(("BM_RenderWithNoise/" + name).c_str(), corvane::scene::BM_RenderWithNoise, name)
        ->Unit(benchmark::kMillisecond);
  }
  for (const auto& name : corvane::scene::builtinSceneNames()) {
    benchmark::RegisterBenchmark(("BM_WorstFrame/" + name).c_str(), corvane::scene::BM_WorstFrame, name)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
  }
  for (const auto& name : corvane::scene::builtinSceneNames()) {
    benchmark::RegisterBenchmark(("BM_RenderGeometryOnly/" + name).c_str(), corvane::scene::BM_RenderGeometryOnly, name)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
