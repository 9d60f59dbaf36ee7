/*
 * Builds the tracker's OSC messages by appending arguments in their fixed wire order.
 */
#include "TrackerMessages.h"

namespace corvane {

ofxOscMessage slotMessage(const char* address, int slot) {
  ofxOscMessage message;
  message.setAddress(address);
  message.addIntArg(slot);
  return message;
}

ofxOscMessage trackMessage(int slot, const TrackFigures& track) {
  ofxOscMessage message;
  message.setAddress("/track");
  // OSC arguments carry a type but no name, so receivers tell them apart by position; reordering
  // these calls would silently swap figures.
  message.addIntArg(slot);
  message.addFloatArg(track.floorX);
  message.addFloatArg(track.floorZ);
  message.addIntArg(track.leftSpan);
  message.addIntArg(track.rightSpan);
  message.addIntArg(track.upperSpan);
  message.addIntArg(track.lowerSpan);
  message.addIntArg(track.size);
  return message;
}

}  // namespace corvane
