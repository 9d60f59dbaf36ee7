#pragma once
// Paints the operator's preview from the tracker's state: the preview image stretched over the window,
// the timestamp, each alive slot's marker, number and box, and the red square while no floor is known.
// Kept apart from testApp so that it can be drawn from any state in a test and its pixels read back.
#include <cstdint>

#include "core/UserRecords.h"
#include "ofMain.h"

namespace corvane {

struct PreviewState {
  ofImage_<unsigned char>& previewImage;
  ofTrueTypeFont& overlayFont;
  int displayMode;
  bool showTimestamp;
  uint64_t sensorTimestamp;
  const UserSlots& userSlots;
  bool floorValid;
};

// The colour of slot s is row (s - 1) mod 6.
extern const int Colors[6][3];

// One frame's drawing, on a canvas of 640 x 480 units scaled to the whole window.
void paintPreview(const PreviewState& state);

}  // namespace corvane
