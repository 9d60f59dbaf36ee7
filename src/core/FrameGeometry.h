#pragma once
// The sensor's frame geometry: every map has the size of SensorFrame.h, row-major, index = row *
// kFrameWidth + column.
#include "SensorFrame.h"

namespace corvane {

// Labels 1 to 16 are tracked, one slot each; every other label value is background.
constexpr int kSlotCount = 16;

}  // namespace corvane
