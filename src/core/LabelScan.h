#pragma once
// The per-frame pixel work: the depth preview fill and the label-map scan into per-label statistics.
// Both maps are full frames (kFramePixels values); the caller owns every buffer and keeps it valid for
// the duration of the call.
#include <cstdint>

#include "UserRecords.h"

namespace corvane {

// previewPixels[i] = low 8 bits of depth[i] * 255 / maxDepth. A maxDepth of 0 gives an all-black
// preview instead of a division by zero.
void fillDepthPreview(const uint16_t* depth, uint16_t maxDepth, uint8_t* previewPixels);

// Sets the reset values of every record (leftmost.x 640, rightmost.x 0, topmost.y 480,
// bottommost.y 0, sums and count 0); the other coordinates are left as they are.
void resetFrameStats(FrameStats& stats);

// Raster-order scan of labels 1 to 16 into stats (which must have been reset). When userPreview is not
// null, every pixel of it is written: 8 * L for a tracked label L, 255 otherwise.
void scanLabels(const uint16_t* labels, const uint16_t* depth, FrameStats& stats, uint8_t* userPreview);

}  // namespace corvane
