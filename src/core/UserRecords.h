#pragma once
// The two plain records of the tracker: one frame's statistics of a label, and one slot's state.
#include <array>
#include <cstdint>

#include "FrameGeometry.h"

// One pixel of a label: column, row, depth in millimetres.
struct StatsPoint {
  int32_t x;
  int32_t y;
  int32_t z;
};

// The per-label accumulator of one frame. Only the deciding coordinate of each extreme point (x of
// leftmost/rightmost, y of topmost/bottommost), the sums and count are reset and read downstream.
struct UserStats {
  StatsPoint leftmost;
  StatsPoint rightmost;
  StatsPoint topmost;
  StatsPoint bottommost;
  int32_t sumX;
  int32_t sumY;
  // 64 bits so that a large, far label (more than 32768 pixels at a mean depth of several metres)
  // keeps a correct mean depth; 32 bits would overflow there.
  int64_t sumZ;
  int32_t count;
};

// The state of one user slot, kept across frames.
struct UserData {
  bool alive;
  int32_t centreX;
  int32_t centreY;
  int32_t centreZ;
  int32_t left;
  int32_t right;
  int32_t top;
  int32_t bottom;
};

namespace corvane {
// Element L - 1 belongs to label (slot) L.
using FrameStats = std::array<UserStats, kSlotCount>;
using UserSlots = std::array<UserData, kSlotCount>;
}  // namespace corvane
