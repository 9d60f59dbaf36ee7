// Per-frame cost of the floor finder alone, the part of the people module's 3 ms frame budget it may
// take (aim: under 0.3 ms mean). Each room plays 10 s at 30 frames per second, its sensor noise
// changing from frame to frame (eight renderings in turn); the table gives the mean, median, 95th
// percentile and worst update over the first second (the first frame's full search, then the kept
// floor looked for about eight times a second) and over the whole run. Times are the thread's CPU
// time, which on a shared machine still moves with the load; each room's first-second mean is also
// given as a multiple of one plain pass over the frame (every pixel back-projected), timed in the
// same run.
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "FloorFinder.h"
#include "SyntheticRoom.h"

namespace corvane::people {
namespace {

using testing::Box;
using testing::Person;
using testing::Room;

constexpr int kFps = 30;
constexpr int kFrames = 10 * kFps;
constexpr int kNoiseVariants = 8;  // rendered once each, played in turn

struct Case {
  const char* name;
  Room room;
};

Room room(float heightMm, float pitchDeg, float rollDeg, float backWallZMm) {
  Room r;
  r.pose = {heightMm, pitchDeg, rollDeg};
  r.backWallZMm = backWallZMm;
  r.noise = true;
  r.boxes = {{-2600, -1700, 0, 1900, 1500, backWallZMm}, {900, 2200, 700, 750, backWallZMm - 900, backWallZMm}};
  r.people = {{-300, backWallZMm - 700}, {500, std::min(3600.0f, backWallZMm - 400)}};
  return r;
}

struct Figures {
  double meanMs, medianMs, p95Ms, worstMs;
};

double cpuMs() {
  timespec now;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) * 1e3 + double(now.tv_nsec) * 1e-6;
}

Figures figures(std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  double sum = 0.0;
  for (double m : ms) sum += m;
  const auto at = [&](double q) { return ms[std::min(ms.size() - 1, static_cast<size_t>(q * double(ms.size())))]; };
  return {sum / double(ms.size()), at(0.5), at(0.95), ms.back()};
}

// One plain pass over a frame, the unit of the ratio column: the median of 15 passes, in ms.
double framePassMs(const std::vector<uint16_t>& depthMm, const Projection& projection) {
  std::vector<double> ms;
  float sink = 0.0f;
  for (int i = 0; i < 15; ++i) {
    const double startMs = cpuMs();
    for (int v = 0; v < projection.height(); ++v) {
      const uint16_t* row = depthMm.data() + static_cast<size_t>(v) * static_cast<size_t>(projection.width());
      for (int u = 0; u < projection.width(); ++u) {
        const Vec3 p = projection.toWorld(u, v, float(row[u]));
        sink += p.x + p.y;
      }
    }
    ms.push_back(cpuMs() - startMs);
  }
  volatile float keep = sink;
  (void)keep;
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

void run(const Case& c) {
  std::vector<std::vector<uint16_t>> frames;
  Room r = c.room;
  for (int i = 0; i < kNoiseVariants; ++i) {
    r.noiseSeed = static_cast<uint32_t>(i + 1);
    frames.push_back(render(r).depthMm);
  }
  const Projection projection(r.camera);
  FloorFinder finder(projection);
  std::vector<double> ms;
  for (int k = 0; k < kFrames; ++k) {
    const double startMs = cpuMs();
    finder.update(frames[static_cast<size_t>(k % kNoiseVariants)].data(), int64_t(k) * 1000000 / kFps);
    ms.push_back(cpuMs() - startMs);
  }
  const Figures first = figures({ms.begin(), ms.begin() + kFps});
  const Figures all = figures(ms);
  const double passMs = framePassMs(frames.front(), projection);
  std::printf("%-26s %6.3f %6.3f %6.3f %6.3f   %6.3f %6.3f %6.3f %6.3f   %5.2f   %s\n", c.name, first.meanMs,
              first.medianMs, first.p95Ms, first.worstMs, all.meanMs, all.medianMs, all.p95Ms, all.worstMs,
              first.meanMs / passMs, finder.floor() ? "floor" : "NO FLOOR");
}

}  // namespace
}  // namespace corvane::people

int main() {
  using corvane::people::Case;
  using corvane::people::room;
  const Case cases[] = {
      {"level 1.5 m", room(1500, 0, 0, 6000)},
      {"strip 5 %, 1.5 m", room(1500, 0, 0, 4000)},
      {"pitch 30, roll 10, 3 m", room(3000, 30, 10, 6000)},
      {"pitch 60, 0.5 m", room(500, 60, 0, 6000)},
      {"pitch 60, roll 10, 2 m", room(2000, 60, 10, 6000)},
      {"wall only (no floor)", [] {
         corvane::people::testing::Room r = room(1500, -10, 0, 1500);
         r.boxes.clear();
         r.people.clear();
         return r;
       }()},
  };
  std::printf("floor finder, CPU ms per update (%d frames at %d fps per room)\n", corvane::people::kFrames,
              corvane::people::kFps);
  std::printf("%-26s %-30s   %-30s   %s\n", "", "first second: mean median p95 max", "10 s: mean median p95 max",
              "first mean / frame pass");
  for (const Case& c : cases) corvane::people::run(c);
  return 0;
}
