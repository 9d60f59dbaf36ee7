/*
 * Replays a log's sends, frame by frame, through one SlotStream while tallying "/track" messages
 * per slot. After each frame that tracked anything, the tally is compared with the slots then
 * alive. The first disagreement becomes the fault, but the replay goes on so that stateBefore
 * still covers the later frames.
 */
#include "SentStream.h"

namespace corvane::test {

std::size_t tracksIn(const FrameLog& log, const LoggedFrame& frame) {
  std::size_t n = 0;
  for (std::size_t i = frame.firstSend; i < frame.endSend; ++i) n += log.sends[i].message.address == "/track";
  return n;
}

SentStream checkSentStream(const FrameLog& log) {
  SentStream result;
  result.stateBefore.reserve(log.sends.size() + 1);
  for (const LoggedFrame& frame : log.frames) {
    std::array<int, 17> tracks{};
    bool anyTrack = false;
    for (std::size_t i = frame.firstSend; i < frame.endSend; ++i) {
      result.stateBefore.push_back(result.stream.state());
      const OscMessageSeen& m = log.sends[i].message;
      if (!result.stream.add(m) && result.fault.empty()) {
        result.fault = "frame " + std::to_string(frame.id) + ": " + result.stream.fault();
      }
      // A stream still ok has checked the slot to be 1 to 16, so it can index tracks.
      if (m.address == "/track" && result.stream.ok()) {
        ++tracks[m.intArg(0)];
        anyTrack = true;
      }
    }
    if (!anyTrack || !result.fault.empty()) continue;
    ++result.trackingFrames;
    for (int slot = 1; slot <= 16; ++slot) {
      // Alive is judged after the frame's last send, so a slot tracked and then ended by "/death"
      // in one frame is a fault.
      const int expected = result.stream.state().alive[slot] ? 1 : 0;
      if (tracks[slot] != expected) {
        result.fault = "frame " + std::to_string(frame.id) + " tracked slot " + std::to_string(slot) + " " +
                       std::to_string(tracks[slot]) + " times while it was " +
                       (expected ? "alive" : "not alive") + " (a frame tracks every alive slot once, or none)";
        break;
      }
    }
  }
  result.stateBefore.push_back(result.stream.state());
  return result;
}

}  // namespace corvane::test
