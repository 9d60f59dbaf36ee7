#pragma once
// Synthetic frames for the benchmarks: people as silhouettes (head, torso, arms, legs) standing on a
// floor in front of a wall, with depth noise and dropouts, so the label map has the runs and the
// depth map the values of a real scene.
#include <cstdint>
#include <vector>

namespace corvane::bench {

struct BenchFrame {
  std::vector<uint16_t> labels;
  std::vector<uint16_t> depth;
};

// `people` silhouettes side by side across the frame (1 to 16), labels 1 upwards.
BenchFrame makeScene(int people);

}  // namespace corvane::bench
