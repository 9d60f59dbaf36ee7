/*
 * Draws one frame from back to front in canvas units: image, timestamp, people, then the floor
 * warning on top. The scale is set before anything is drawn, so it expects an unscaled view on
 * entry.
 */
#include "PreviewPainter.h"

#include <cstdio>

namespace corvane {
namespace {

constexpr float kCanvasWidth = 640.0f;
constexpr float kCanvasHeight = 480.0f;

}  // namespace

const int Colors[6][3] = {
    {255, 0, 0}, {0, 200, 0}, {0, 0, 255}, {200, 175, 0}, {0, 200, 255}, {255, 0, 255},
};

void paintPreview(const PreviewState& state) {
  // The current colour tints images, so white is needed for the preview to keep its own grey
  // levels.
  ofSetColor(255, 255, 255);
  // Each axis has its own factor, so a 1280 x 480 window gives 2 and 1 and the picture stretches.
  const float sx = static_cast<float>(ofGetWidth()) / kCanvasWidth;
  const float sy = static_cast<float>(ofGetHeight()) / kCanvasHeight;
  ofScale(sx, sy, 1);

  if (state.displayMode != 0) state.previewImage.draw(0, 0, kCanvasWidth, kCanvasHeight);

  if (state.showTimestamp) {
    ofSetColor(180, 0, 0);
    // The largest 64-bit value has 20 digits, so it fits with its terminator.
    char text[32];
    std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(state.sensorTimestamp));
    state.overlayFont.drawString(text, 0, 472);
  }

  for (int s = 1; s <= kSlotCount; ++s) {
    const UserData& d = state.userSlots[s - 1];
    if (!d.alive) continue;
    // Six colours serve 16 slots: slot 7 is red again like slot 1, and the number tells them
    // apart.
    const int* colour = Colors[(s - 1) % 6];
    ofSetColor(colour[0], colour[1], colour[2]);
    // The marker's corner, not its middle, sits on the centre point.
    ofRect(static_cast<float>(d.centreX), static_cast<float>(d.centreY), 10, 10);
    state.overlayFont.drawString(ofToString(s), static_cast<float>(d.centreX - 10),
                                 static_cast<float>(d.centreY - 10));
    const float l = static_cast<float>(d.left);
    const float r = static_cast<float>(d.right);
    const float t = static_cast<float>(d.top);
    const float b = static_cast<float>(d.bottom);
    ofLine(l, t, l, b);
    ofLine(l, t, r, t);
    ofLine(l, b, r, b);
    ofLine(r, t, r, b);
  }

  if (!state.floorValid) {
    ofSetColor(255, 0, 0);
    ofRect(16, 16, 16, 16);
  }
}

}  // namespace corvane
