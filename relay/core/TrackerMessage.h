#pragma once
// The tracker's message vocabulary as the relay handles it: one OSC message, decoded into its kind,
// slot and figures, together with the message element's own bytes so that a message passed on
// unchanged goes out byte for byte as it came in.
#include <array>
#include <cstdint>
#include <string>

namespace corvane::relay {

enum class MessageKind { Birth, Randinit, Start, Track, Death, Other };

// A tracker numbers its people 1 to 16.
constexpr int kFirstSlot = 1;
constexpr int kLastSlot = 16;

struct TrackFigures {
  float floorXMm = 0;
  float floorZMm = 0;
  std::array<int32_t, 4> spans{};  // left, right, upper, lower
  int32_t size = 0;
};

struct TrackerMessage {
  MessageKind kind = MessageKind::Other;
  int32_t slot = 0;
  TrackFigures track;  // meaningful for Track only
  // The OSC message element as received (address, type tags, arguments); empty for a message the
  // relay makes itself, which is encoded when it is sent.
  std::string element;
};

const char* addressOf(MessageKind kind);

TrackerMessage makeSlotMessage(MessageKind kind, int32_t slot);
TrackerMessage makeTrackMessage(int32_t slot, const TrackFigures& figures);

}  // namespace corvane::relay
