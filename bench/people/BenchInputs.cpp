/*
 * Builds whole frame lists in memory before any timing starts, and supplies the clock and row
 * label the benchmarks share. An empty list signals failure, so callers check for it before using
 * the first frame.
 */
#include "BenchInputs.h"

#include <time.h>

#include <cmath>
#include <cstdio>

#include "BuiltinScenes.h"
#include "Recording.h"
#include "SceneRenderer.h"
#include "SyntheticRoom.h"

namespace corvane::people::bench {

Frames crowd(int people) {
  constexpr int kFrames = 120;
  testing::Room room;
  room.pose = {2500, 25, 0};
  room.noise = true;
  room.backWallZMm = 7500.0f;
  Frames frames;
  for (int f = 0; f < kFrames; ++f) {
    room.noiseSeed = uint32_t(f + 1);
    room.people.clear();
    for (int p = 0; p < people; ++p) {
      const int row = p / 4;
      const int column = p % 4;
      // Neighbours in a row stand 1400 mm apart and sway one radian out of phase, so their centres
      // never come closer than about 825 mm. One cycle takes about 126 frames.
      const float sway = 600.0f * std::sin(0.05f * float(f) + float(p));
      // Person 5 is in row 1, column 1: x is -700 plus sway, z is 3700, and the last value is
      // 1700.
      room.people.push_back({-2100.0f + 1400.0f * float(column) + sway, 2600.0f + 1100.0f * float(row),
                             1500.0f + 40.0f * float(p % 8)});
    }
    frames.push_back(testing::render(room).depthMm);
  }
  return frames;
}

Frames framesOf(const std::string& input) {
  Frames frames;
  // Scene names are tried first, so a recording path equal to one is never opened.
  auto scene = scene::loadBuiltinScene(input);
  if (scene.ok()) {
    scene::SceneRenderer renderer(*scene);
    std::vector<uint16_t> truth(scene::kFramePixels);
    for (uint32_t f = 0; f < scene->lengthFrames; ++f) {
      std::vector<uint16_t> depth(scene::kFramePixels);
      renderer.render(f, depth.data(), truth.data());
      frames.push_back(std::move(depth));
    }
    return frames;
  }
  auto recording = scene::RecordingReader::open(input);
  if (!recording.ok()) {
    std::fprintf(stderr, "%s: neither a built-in scene nor a recording: %s\n", input.c_str(),
                 recording.error().c_str());
    return frames;
  }
  for (size_t f = 0; f < recording->frameCount(); ++f) {
    std::vector<uint16_t> depth(scene::kFramePixels);
    if (auto fault = recording->readDepth(f, depth.data())) {
      std::fprintf(stderr, "%s\n", fault->c_str());
      // Drops the frames already read, so a partly readable recording is not timed as a whole one.
      return {};
    }
    frames.push_back(std::move(depth));
  }
  return frames;
}

std::string shortName(const std::string& input) {
  // Skips trailing slashes: "a/b/" gives end 2 and slash 1, hence "b". Empty or all-slash input
  // comes back unchanged.
  const size_t end = input.find_last_not_of('/');
  if (end == std::string::npos) return input;
  const size_t slash = input.find_last_of('/', end);
  return input.substr(slash == std::string::npos ? 0 : slash + 1, end - (slash == std::string::npos ? 0 : slash + 1) + 1);
}

// Only differences between two calls on the same thread are meaningful.
double cpuMs() {
  timespec now;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) * 1e3 + double(now.tv_nsec) * 1e-6;
}

}  // namespace corvane::people::bench
