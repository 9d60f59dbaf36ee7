// Recordings as PGM or as 16-bit PNG: the bytes a frame takes on disk and the time to read one back
// (what the virtual sensor spends per recorded frame) or to write one (what the recorder and the
// renderer spend), on depth and label frames of the demo scene, spread over its whole length.
//
//   recording_format_bench
//   recording_format_bench --benchmark_filter=Read
//
// Each benchmark reports bytes_per_frame and, for PNG, size_vs_pgm (its bytes over the PGM frame's).
// The frames are written under the build directory and removed at the end.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "BuiltinScenes.h"
#include "PngFrame.h"
#include "Recording.h"
#include "SceneRenderer.h"
#include "SensorGeometry.h"

namespace corvane::scene {
namespace {

namespace fs = std::filesystem;

// Enough frames that the files do not all stay in the processor's caches, and that the scene's quiet
// and busy moments both count.
constexpr uint32_t kSampleFrames = 40;
// Steps through the demo scene's frames, coprime with its length, so the sample spreads over it.
constexpr uint32_t kFrameStride = 37;

enum class Kind { depth, labels };

struct Sample {
  std::vector<std::vector<uint16_t>> frames[2];  // by Kind
  fs::path directory;
};

const Sample& sample() {
  static const Sample s = [] {
    Sample made;
    made.directory = fs::path(CORVANE_BENCH_DATA_DIR);
    fs::remove_all(made.directory);
    SceneRenderer renderer(*loadBuiltinScene("demo"));
    const uint32_t length = renderer.scene().lengthFrames;
    for (uint32_t k = 0; k < kSampleFrames; ++k) {
      std::vector<uint16_t> depth(kFramePixels), labels(kFramePixels);
      renderer.render((k * kFrameStride) % length, depth.data(), labels.data());
      made.frames[static_cast<int>(Kind::depth)].push_back(std::move(depth));
      made.frames[static_cast<int>(Kind::labels)].push_back(std::move(labels));
    }
    return made;
  }();
  return s;
}

std::string framePath(Kind kind, FrameFormat format, uint32_t k) {
  const fs::path dir = sample().directory / (kind == Kind::depth ? "depth" : "labels");
  fs::create_directories(dir);
  return (dir / (std::to_string(k) + frameExtension(format))).string();
}

const char* kindName(Kind kind) { return kind == Kind::depth ? "depth" : "labels"; }

// Writes the sample in one format and gives its mean bytes per frame.
double writeAll(Kind kind, FrameFormat format) {
  const auto write = format == FrameFormat::png ? writePngFrame : writePgmFrame;
  double bytes = 0;
  for (uint32_t k = 0; k < kSampleFrames; ++k) {
    const std::string path = framePath(kind, format, k);
    if (auto fault = write(path, sample().frames[static_cast<int>(kind)][k].data())) return -1;
    bytes += static_cast<double>(fs::file_size(path));
  }
  return bytes / kSampleFrames;
}

void reportSize(benchmark::State& state, Kind kind, FrameFormat format, double bytesPerFrame) {
  state.counters["bytes_per_frame"] = bytesPerFrame;
  if (format == FrameFormat::png) state.counters["size_vs_pgm"] = bytesPerFrame / writeAll(kind, FrameFormat::pgm);
  state.SetLabel(std::string(kindName(kind)) + " " + (format == FrameFormat::png ? "png" : "pgm"));
}

void BM_Read(benchmark::State& state, Kind kind, FrameFormat format) {
  const double bytesPerFrame = writeAll(kind, format);
  if (bytesPerFrame < 0) {
    state.SkipWithError("could not write the sample frames");
    return;
  }
  std::vector<std::string> paths;
  for (uint32_t j = 0; j < kSampleFrames; ++j) paths.push_back(framePath(kind, format, j));
  std::vector<uint16_t> out(kFramePixels);
  uint32_t k = 0;
  for (auto _ : state) {
    if (auto fault = readFrame(paths[k], out.data())) {
      state.SkipWithError(fault->c_str());
      break;
    }
    benchmark::DoNotOptimize(out.data());
    k = (k + 1) % kSampleFrames;
  }
  // Lossless, or the figures mean nothing.
  for (uint32_t j = 0; j < kSampleFrames; ++j) {
    readFrame(paths[j], out.data());
    if (out != sample().frames[static_cast<int>(kind)][j]) state.SkipWithError("a frame read back differently");
  }
  reportSize(state, kind, format, bytesPerFrame);
}

void BM_Write(benchmark::State& state, Kind kind, FrameFormat format) {
  const auto write = format == FrameFormat::png ? writePngFrame : writePgmFrame;
  std::vector<std::string> paths;
  for (uint32_t j = 0; j < kSampleFrames; ++j) paths.push_back(framePath(kind, format, j));
  uint32_t k = 0;
  for (auto _ : state) {
    if (auto fault = write(paths[k], sample().frames[static_cast<int>(kind)][k].data())) {
      state.SkipWithError(fault->c_str());
      break;
    }
    k = (k + 1) % kSampleFrames;
  }
  reportSize(state, kind, format, writeAll(kind, format));
}

BENCHMARK_CAPTURE(BM_Read, DepthPgm, Kind::depth, FrameFormat::pgm)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Read, DepthPng, Kind::depth, FrameFormat::png)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Read, LabelsPgm, Kind::labels, FrameFormat::pgm)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Read, LabelsPng, Kind::labels, FrameFormat::png)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Write, DepthPgm, Kind::depth, FrameFormat::pgm)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Write, DepthPng, Kind::depth, FrameFormat::png)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Write, LabelsPng, Kind::labels, FrameFormat::png)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace corvane::scene

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(CORVANE_BENCH_DATA_DIR);
  return 0;
}
