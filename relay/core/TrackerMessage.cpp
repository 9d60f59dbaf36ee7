/*
 * Names each kind's OSC address and builds the relay's own messages, leaving element empty so that
 * they are encoded when sent.
 */
#include "TrackerMessage.h"

namespace corvane::relay {

const char* addressOf(MessageKind kind) {
  switch (kind) {
    case MessageKind::Birth: return "/birth";
    case MessageKind::Randinit: return "/randinit";
    case MessageKind::Start: return "/start";
    case MessageKind::Track: return "/track";
    case MessageKind::Death: return "/death";
    case MessageKind::Other: break;
  }
  // Reached for Other, which has no single address; callers never get a null pointer.
  return "";
}

TrackerMessage makeSlotMessage(MessageKind kind, int32_t slot) {
  TrackerMessage m;
  m.kind = kind;
  m.slot = slot;
  return m;
}

TrackerMessage makeTrackMessage(int32_t slot, const TrackFigures& figures) {
  TrackerMessage m;
  m.kind = MessageKind::Track;
  m.slot = slot;
  m.track = figures;
  return m;
}

}  // namespace corvane::relay
