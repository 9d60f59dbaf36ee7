// Per-frame cost of the people module's analysis on a realistic 640 x 480 frame: a sensor 2 m up,
// tilted 20 degrees down, depth noise, furniture and three people walking. The target is 3 ms per
// frame on one core for floor, segmentation and identity together; the steps are timed one by one
// as well, to show where the time goes.
#include <benchmark/benchmark.h>

#include <vector>

#include "BackgroundModel.h"
#include "FloorFinder.h"
#include "SceneAnalysis.h"
#include "Segmenter.h"
#include "SyntheticRoom.h"

namespace corvane::people {
namespace {

using testing::Room;

constexpr int kFrames = 30;

Room benchRoom() {
  Room room;
  room.pose = {2000, 20, 0};
  room.noise = true;
  room.boxes = {{-2200, -1400, 0, 1900, 4200, 4800}, {700, 1500, 0, 750, 2600, 3400}};
  return room;
}

// A second of the room: the first frame without people, then three walking through it.
const std::vector<testing::RenderedFrame>& frames() {
  static const std::vector<testing::RenderedFrame> rendered = [] {
    std::vector<testing::RenderedFrame> out;
    Room room = benchRoom();
    out.push_back(render(room));
    for (int k = 1; k < kFrames; ++k) {
      room.noiseSeed = static_cast<uint32_t>(k + 1);
      room.people = {{-1500.0f + 60.0f * k, 3000}, {1200.0f - 40.0f * k, 3800}, {-400, 2400.0f + 30.0f * k}};
      out.push_back(render(room));
    }
    return out;
  }();
  return rendered;
}

// Brings an analysis past its learning frames and onto the walking people.
void warmUp(SceneAnalysis& analysis, std::vector<uint16_t>& labels) {
  for (uint32_t i = 0; i <= BackgroundModel::kLearnFrames; ++i) analysis.analyze(frames()[0].depthMm.data(), labels.data());
  for (int k = 1; k < kFrames; ++k) analysis.analyze(frames()[static_cast<size_t>(k)].depthMm.data(), labels.data());
}

void BM_WholeAnalysis(benchmark::State& state) {
  const CameraModel camera;
  SceneAnalysis analysis(camera);
  std::vector<uint16_t> labels(static_cast<size_t>(camera.width * camera.height));
  warmUp(analysis, labels);
  size_t k = 1;
  for (auto _ : state) {
    analysis.analyze(frames()[k].depthMm.data(), labels.data());
    benchmark::DoNotOptimize(labels.data());
    k = k + 1 < frames().size() ? k + 1 : 1;
  }
  state.counters["users"] = static_cast<double>(analysis.users().size());
}
BENCHMARK(BM_WholeAnalysis)->Unit(benchmark::kMillisecond);

void BM_FloorFinder(benchmark::State& state) {
  const Projection projection{CameraModel{}};
  FloorFinder finder(projection);
  size_t k = 1;
  for (auto _ : state) {
    finder.update(frames()[k].depthMm.data());
    benchmark::DoNotOptimize(finder.floor());
    k = k + 1 < frames().size() ? k + 1 : 1;
  }
}
BENCHMARK(BM_FloorFinder)->Unit(benchmark::kMillisecond);

void BM_BackgroundModel(benchmark::State& state) {
  const CameraModel camera;
  BackgroundModel model(camera.width, camera.height);
  std::vector<uint8_t> foreground(static_cast<size_t>(camera.width * camera.height));
  for (uint32_t i = 0; i <= BackgroundModel::kLearnFrames; ++i) {
    model.update(frames()[0].depthMm.data(), nullptr, foreground.data());
  }
  size_t k = 1;
  for (auto _ : state) {
    model.update(frames()[k].depthMm.data(), nullptr, foreground.data());
    benchmark::DoNotOptimize(foreground.data());
    k = k + 1 < frames().size() ? k + 1 : 1;
  }
}
BENCHMARK(BM_BackgroundModel)->Unit(benchmark::kMillisecond);

void BM_Segmenter(benchmark::State& state) {
  const CameraModel camera;
  const Projection projection(camera);
  Segmenter segmenter(projection);
  const testing::RenderedFrame& frame = frames()[kFrames / 2];
  std::vector<uint8_t> foreground(frame.personOfPixel.size());
  for (size_t i = 0; i < foreground.size(); ++i) foreground[i] = frame.personOfPixel[i] != 0;
  std::vector<Region> regions;
  std::vector<int32_t> regionOfPixel(foreground.size());
  for (auto _ : state) {
    segmenter.segment(frame.depthMm.data(), foreground.data(), frame.floor, regions, regionOfPixel.data());
    benchmark::DoNotOptimize(regionOfPixel.data());
  }
  state.counters["regions"] = static_cast<double>(regions.size());
}
BENCHMARK(BM_Segmenter)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace corvane::people

BENCHMARK_MAIN();
