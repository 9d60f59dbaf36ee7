#pragma once
// The messages of the tracker's stream, built as it sends them: the slot number first, then, for
// "/track", floor x and z (float) and the four spans and the size (int).
#include "core/SlotWalk.h"
#include "ofxOsc.h"

namespace corvane {

// "/birth", "/randinit", "/start" or "/death" for a slot.
ofxOscMessage slotMessage(const char* address, int slot);

ofxOscMessage trackMessage(int slot, const TrackFigures& track);

}  // namespace corvane
