#pragma once
// The sensor's frame geometry: every map is 640 x 480, row-major, index = row * 640 + column.
#include <cstddef>

namespace corvane {

constexpr int kFrameWidth = 640;
constexpr int kFrameHeight = 480;
constexpr std::size_t kFramePixels = static_cast<std::size_t>(kFrameWidth) * kFrameHeight;

// Labels 1 to 16 are tracked, one slot each; every other label value is background.
constexpr int kSlotCount = 16;

}  // namespace corvane
